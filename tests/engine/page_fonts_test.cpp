// Text in the simulator's fonts page is as wide in the program's engine as
// in Debian's Chromium as an app window on the same display: the page's
// default, sans-serif, serif and monospace faces are the ones Chromium
// picks from the desktop's fonts.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/x_desktop.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {
const char* kPagePath = LUMORA_SOURCE_DIR "/tools/service_sim/web/try-fonts.html";

// The widths Chromium measured, from its window's title.
std::optional<json> chromiumWidths() {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) return std::nullopt;
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + profile.path(),
                             QStringLiteral("--app=file://%1#title").arg(QString::fromUtf8(kPagePath))});
    std::optional<json> widths;
    waitUntil([&] {
        for (const auto window : XDesktop::windowsNamed(QStringLiteral("^Widths "), browser.processId()))
            widths = json::parse(XDesktop::title(window).mid(7).toStdString(), nullptr, false);
        return widths.has_value() || browser.state() == QProcess::NotRunning;
    }, 60s, 200ms);
    browser.kill();
    browser.waitForFinished();
    return widths;
}

class PageFontsTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/app/try/fonts", [](const httplib::Request&, httplib::Response& res) {
                QFile file(QString::fromUtf8(kPagePath));
                res.set_content(file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string(), "text/html");
            });
        });
    }
};

TEST_F(PageFontsTest, TextIsAsWideAsInChromium) {
    const auto expected = chromiumWidths();
    if (!expected) GTEST_SKIP() << "needs Debian's chromium to compare with";
    ASSERT_TRUE(expected->is_object()) << "Chromium's title was not the page's widths";
    EngineHarness::initOnce();
    HostRecorder host;
    MainView view(host, QStringLiteral("https://app.lumora.test/app/try/fonts"));
    ASSERT_TRUE(view.loaded());
    const auto widths = view.eval(QStringLiteral("fontWidths()"));
    ASSERT_TRUE(widths);
    for (const auto& [run, width] : expected->items())
        EXPECT_NEAR((*widths)[run].get<double>(), width.get<double>(), 0.5) << run << ": " << widths->dump();
}
}  // namespace
