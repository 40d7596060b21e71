// What the engine stores lives in the support folder's web data folder, so the
// tray's Clear cache leaves none of it behind.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "generated/assets/scripts.h"
#include "core/config.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "support/https_config_fixture.h"
#include "support/scoped_env.h"

using namespace std::chrono_literals;

namespace {
const char* kPage = R"(<!doctype html><html><head><title>stores</title></head><body><script>
localStorage.setItem('lumora', 'kept');
document.cookie = 'seen=1; max-age=86400; secure';
</script></body></html>)";

// Every file below `root`, relative to it, but those below `except`.
std::vector<std::string> filesBelow(const QString& root, const QString& except = {}) {
    std::vector<std::string> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (except.isEmpty() || !path.startsWith(except + u'/'))
            files.push_back(QDir(root).relativeFilePath(path).toStdString());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class WebDataFolder : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        if (IsSkipped()) return;
        env.set("XDG_CACHE_HOME", cacheHome.path().toUtf8());
        server->routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; Max-Age=86400; Secure; Path=/");
            res.set_content(kPage, "text/html");
        });
        server->start();
    }

    QTemporaryDir cacheHome;
    ScopedEnv env;
};

TEST_F(WebDataFolder, EngineStoresOnlyThereAndClearCacheLeavesNothing) {
    init();
    const QString webview = Config::webviewDataDir();
    // What an earlier version left beside it.
    TestEnv::writeFile(supportDir() + QStringLiteral("/QtWebEngine/lumora/user_prefs.json"), "{}");
    // As start-up does.
    QCoro::waitFor(WebViewHelper::init(Assets::scripts().ajaxHook + Assets::scripts().documentStart,
                                       QSizeF(1920, 1080), QStringLiteral("LumoraWebView/6.2.0 (Test) Lumora/1.0.0"),
                                       webview, std::nullopt));
    HostRecorder host;
    auto* view = static_cast<WebEngineView*>(
        WebViewHelper::createWebView(host, nullptr, QStringLiteral("https://app.lumora.test/page")));
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !host.loadStops.empty(); }));
    const auto stored = [&] {
        return QCoro::waitFor(view->webPage()->evaluateJavascript(QStringLiteral("localStorage.getItem('lumora')")));
    };
    EXPECT_TRUE(waitUntil([&] { return stored() == nlohmann::ordered_json("kept"); }));
    delete view;
    WebViewHelper::closeEnvironment();
    // Writes the engine makes as the profile goes.
    runEventLoopFor(1s);

    EXPECT_TRUE(QDir(webview).exists(QStringLiteral("Local Storage"))) << "the engine stored the page's data";
    EXPECT_TRUE(QDir(webview).exists(QStringLiteral("Cookies")));
    EXPECT_EQ(filesBelow(dataHome, QDir::cleanPath(webview)), std::vector<std::string>()) << "outside the web data folder";
    // The program's own cache location, where a profile's cache goes by default
    // (Qt's shader cache for all programs lies beside it).
    EXPECT_EQ(filesBelow(QDir(cacheHome.path()).filePath(QStringLiteral("Corvane"))), std::vector<std::string>());

    // Clear cache stores the flag and ends the program; the next start wipes.
    Config::setClearCache(true);
    restartConfig();
    init();
    EXPECT_EQ(filesBelow(dataHome), std::vector<std::string>{"Corvane/Lumora/config.ini"});
}
}  // namespace
