// The web view factory without an engine: address normalisation, the
// sign-in pop-up sizes and frames, start-up without a runtime.
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generated/assets/scripts.h"
#include "core/web_addresses.h"
#include "offline_cache/intercept_handler.h"
#include "web_shell/webview_helper.h"
#include "support/fake_web_view.h"

using testing::ElementsAre;

namespace {
struct NormalizeCase {
    const char* name;
    const char* url;
    const char* expected;
};

class NormalizeUrlTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeUrlTest, GivesTheCanonicalText) {
    EXPECT_EQ(WebAddresses::normalizeUrl(QString::fromUtf8(GetParam().url)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, NormalizeUrlTest,
    testing::Values(
        NormalizeCase{"sortedAndRndRemoved", "https://gw.lumora-api.test/v1/a?z=1&y=2&rnd=9",
                      "https://gw.lumora-api.test/v1/a?y=2&z=1"},
        NormalizeCase{"allRemovedDropsQuery", "https://gw.lumora-api.test/v1/a?auth_key=k&Expires=5",
                      "https://gw.lumora-api.test/v1/a"},
        NormalizeCase{"emptyKeysAndValuesRemoved", "https://gw.lumora-api.test/v1/a?x=&y=1&z=",
                      "https://gw.lumora-api.test/v1/a?y=1"},
        NormalizeCase{"singleRemovableKept", "https://gw.lumora-api.test/v1/a?rnd=9",
                      "https://gw.lumora-api.test/v1/a?rnd=9"},
        NormalizeCase{"repeatedKeyCountsOnce", "https://gw.lumora-api.test/v1/a?a=1&a=2",
                      "https://gw.lumora-api.test/v1/a?a=1&a=2"},
        NormalizeCase{"repeatedKeyKeepsLastValue", "https://gw.lumora-api.test/v1/a?a=1&b=3&a=2",
                      "https://gw.lumora-api.test/v1/a?a=2&b=3"},
        NormalizeCase{"bareQuestionMarkDropped", "https://gw.lumora-api.test/v1/a?",
                      "https://gw.lumora-api.test/v1/a"},
        NormalizeCase{"noQueryUnchanged", "https://gw.lumora-api.test/v1/a", "https://gw.lumora-api.test/v1/a"},
        NormalizeCase{"emptyTextUnchanged", "", ""},
        NormalizeCase{"bareQuestionMarkAlone", "?", ""},
        NormalizeCase{"formEncoded", "https://gw.lumora-api.test/s?q=a%20b&p=%C3%BC+x&Rnd=1",
                      "https://gw.lumora-api.test/s?Rnd=1&p=%C3%BC+x&q=a+b"},
        NormalizeCase{"fragmentKept", "https://gw.lumora-api.test/s?b=2&a=1#top",
                      "https://gw.lumora-api.test/s?a=1&b=2#top"},
        // Queries as pages write them, with characters outside the address grammar.
        NormalizeCase{"rawSpace", "https://gw.lumora-api.test/s?q=a b&p=1", "https://gw.lumora-api.test/s?p=1&q=a+b"},
        NormalizeCase{"jsonFilter", R"(https://gw.lumora-api.test/s?f={"k":[1,2]}&q=a b|c)",
                      "https://gw.lumora-api.test/s?f=%7B%22k%22%3A%5B1%2C2%5D%7D&q=a+b%7Cc"},
        NormalizeCase{"caret", "https://gw.lumora-api.test/s?x=a^b&y=1", "https://gw.lumora-api.test/s?x=a%5Eb&y=1"},
        NormalizeCase{"strayPercent", "https://gw.lumora-api.test/s?d=50%&e=%zz", "https://gw.lumora-api.test/s?d=50%25&e=%25zz"},
        NormalizeCase{"nonAscii", "https://gw.lumora-api.test/s?name=思维&a=1",
                      "https://gw.lumora-api.test/s?a=1&name=%E6%80%9D%E7%BB%B4"},
        NormalizeCase{"encodedAmpersandInValue", "https://gw.lumora-api.test/s?q=a%26b%3Dc&p=1",
                      "https://gw.lumora-api.test/s?p=1&q=a%26b%3Dc"},
        NormalizeCase{"plusAndEncodedPlus", "https://gw.lumora-api.test/s?q=a+b%2Bc&p=1",
                      "https://gw.lumora-api.test/s?p=1&q=a+b%2Bc"},
        NormalizeCase{"rawFragment", "https://gw.lumora-api.test/s?b={2}&a=1#part two",
                      "https://gw.lumora-api.test/s?a=1&b=%7B2%7D#part%20two"},
        NormalizeCase{"singleRawParameterUnchanged", R"(https://gw.lumora-api.test/s?f={"k":1})",
                      R"(https://gw.lumora-api.test/s?f={"k":1})"},
        // Every length of UTF-8, the characters form encoding keeps, and
        // escapes in lower case.
        NormalizeCase{"utf8OfEveryLength", "https://gw.lumora-api.test/s?d=\u00e9\u4e00\U0001F600&c=%7e%2a%c3%a9~*",
                      "https://gw.lumora-api.test/s?c=~*%C3%A9~*&d=%C3%A9%E4%B8%80%F0%9F%98%80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NormalizeUrl, ParameterOrderDoesNotMatter) {
    EXPECT_EQ(WebAddresses::normalizeUrl(QStringLiteral("https://gw.lumora-api.test/a?b=2&a=1")),
              WebAddresses::normalizeUrl(QStringLiteral("https://gw.lumora-api.test/a?a=1&b=2")));
}

TEST(NormalizeUrl, NormalFormsAreFixedPoints) {
    for (const char* url : {R"(https://gw.lumora-api.test/s?f={"k":[1,2]}&q=a b|c)",
                            "https://gw.lumora-api.test/s?d=50%&e=%zz&name=思维", "https://gw.lumora-api.test/s?b=2&a=1#x y"}) {
        const QString once = WebAddresses::normalizeUrl(QString::fromUtf8(url));
        EXPECT_EQ(WebAddresses::normalizeUrl(once), once) << url;
    }
}

// Only text that cannot be an address at all.
TEST(NormalizeUrl, InvalidAddressFails) {
    for (const char* url : {"http://exa mple.test/?a=1&b=2", "https://[::1/?a=1&b=2", "https://host:99999/?a=1&b=2"})
        EXPECT_THROW(WebAddresses::normalizeUrl(QString::fromUtf8(url)), std::exception) << url;
}

struct SizeCase {
    const char* name;
    const char* url;
    std::optional<QSizeF> size;
};

class WindowSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizeTest, FirstMatchingEndpointInTableOrder) {
    EXPECT_EQ(WebAddresses::getWindowSizeByUrl(QString::fromUtf8(GetParam().url)), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, WindowSizeTest,
    testing::Values(
        SizeCase{"dingtalk", "https://login.dingtalk.test/connect/qrconnect?appid=1", QSizeF(400, 520)},
        SizeCase{"qq", "https://graph.qq.test/oauth2.0/authorize?x=1", QSizeF(550, 740)},
        SizeCase{"apple", "https://appleid.apple.test/auth/authorize", QSizeF(560, 720)},
        SizeCase{"facebook", "https://www.facebook.test/dialog/oauth?a", QSizeF(1050, 680)},
        SizeCase{"google", "https://accounts.google.test/o/oauth2/auth?scope=x", QSizeF(500, 700)},
        SizeCase{"appleAndQqGivesQq",
                 "https://appleid.apple.test/auth/authorize?next=https://graph.qq.test/oauth2.0/authorize",
                 QSizeF(550, 740)},
        SizeCase{"caseSensitive", "https://accounts.google.test/O/oauth2/auth", std::nullopt},
        SizeCase{"plainHttp", "http://accounts.google.test/o/oauth2/auth", std::nullopt},
        SizeCase{"other", "https://app.lumora.test/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class WebViewHelperTest : public testing::Test {
protected:
    void TearDown() override { qunsetenv("QTWEBENGINEPROCESS_PATH"); }
    void init(std::optional<QSizeF> screen, const QString& dataDir) {
        QCoro::waitFor(WebViewHelper::init(QStringLiteral("/*start*/"), screen, QStringLiteral("UA/1"), dataDir,
                                           std::nullopt));
    }
    QTemporaryDir temp;
    Replaceable<WebViewHelper::State>::ScopedValue fresh;
};

TEST_F(WebViewHelperTest, PopupsOfSignInEndpointsAreCentred) {
    init(QSizeF(1920, 1080), QString());
    InterceptHandler::registerBridgeHandler();
    FakePopupWindows popups;
    QCoro::waitFor(WebViewHelper::openWebPage(QStringLiteral("https://accounts.google.test/o/oauth2/auth?x=1")));
    QCoro::waitFor(WebViewHelper::openWebPage(QStringLiteral("https://app.lumora.test/en/download")));
    QCoro::waitFor(WebViewHelper::openWebPage(QString()));
    ASSERT_EQ(popups.opened.size(), 2u);
    EXPECT_EQ(popups.opened[0].settings.windowSettings.windowFrame, QRectF(710, 190, 500, 700));
    EXPECT_EQ(popups.opened[1].settings.windowSettings.windowFrame, std::nullopt);
    EXPECT_THAT(popups.opened[0].window->view.loaded,
                ElementsAre(QUrl(QStringLiteral("https://accounts.google.test/o/oauth2/auth?x=1"))));
    // The window's view gets the handlers as soon as it exists.
    EXPECT_EQ(popups.opened[0].window->view.handlers.size(), 3u);
    EXPECT_EQ(popups.opened[0].settings.webViewSettings.userAgent, QStringLiteral("UA/1"));
}

TEST_F(WebViewHelperTest, WithoutAScreenSizeThereIsNoFrame) {
    init(std::nullopt, QString());
    FakePopupWindows popups;
    QCoro::waitFor(WebViewHelper::openWebPage(QStringLiteral("https://accounts.google.test/o/oauth2/auth")));
    ASSERT_EQ(popups.opened.size(), 1u);
    EXPECT_EQ(popups.opened[0].settings.windowSettings.windowFrame, std::nullopt);
}

TEST_F(WebViewHelperTest, WithoutADataFolderNothingIsCheckedOrExtended) {
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/helper");
    init(std::nullopt, QString());
    EXPECT_TRUE(WebViewHelper::available());
    EXPECT_FALSE(WebViewHelper::hasOwnEnvironment());
    EXPECT_EQ(WebViewHelper::userAgent(), QStringLiteral("UA/1"));
}

TEST_F(WebViewHelperTest, WithoutARuntimeTheFallbackIsShownAndTheLoadEnds) {
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/helper");
    const QString dataDir = temp.filePath(QStringLiteral("support/webview"));
    init(std::nullopt, dataDir);
    EXPECT_TRUE(QFileInfo(dataDir).isDir());
    EXPECT_FALSE(WebViewHelper::available());
    EXPECT_FALSE(WebViewHelper::hasOwnEnvironment());
    EXPECT_EQ(WebViewHelper::userAgent(), QStringLiteral("UA/1"));

    struct Home : WebViewCallbacks {
        void onWebViewLoadStop(const QString& url) override { stops.push_back(url); }
        void onWebViewCreated(WebViewController*) override { created = true; }
        std::vector<QString> stops;
        bool created = false;
    } callbacks;
    const std::vector<QString>& stops = callbacks.stops;
    const bool& created = callbacks.created;
    // Never shown or touched: a placeholder for the notice widget.
    static char notice;
    auto* fallback = reinterpret_cast<QWidget*>(&notice);
    int made = 0;
    EXPECT_EQ(WebViewHelper::createWebView(callbacks, [&] { return ++made, fallback; },
                                           QStringLiteral("https://app.lumora.test/app/recents")),
              fallback);
    EXPECT_EQ(made, 1);
    EXPECT_THAT(stops, ElementsAre(QStringLiteral("https://app.lumora.test/app/recents")));
    EXPECT_FALSE(created);
}

TEST_F(WebViewHelperTest, ScriptsCarryTheApiDomainAndTheDocumentEndText) {
    init(std::nullopt, QString());
    const auto& scripts = WebViewHelper::userScripts();
    ASSERT_EQ(scripts.size(), 3);
    EXPECT_EQ(scripts[0].source, QStringLiteral("var lumoraApiDomain = \"lumora-api.test\";\n/*start*/"));
    EXPECT_EQ(scripts[0].injectionTime, UserScriptInjectionTime::atDocumentStart);
    EXPECT_EQ(scripts[1].source, QStringLiteral("console.log('#### UserScript AT_DOCUMENT_END ####');\n"));
    EXPECT_EQ(scripts[1].injectionTime, UserScriptInjectionTime::atDocumentEnd);
    // The host's functions are in a world of their own, the page's in the page's.
    EXPECT_EQ(scripts[2].source, Assets::scripts().hostFunctions);
    EXPECT_EQ(scripts[2].injectionTime, UserScriptInjectionTime::atDocumentStart);
    EXPECT_EQ(scripts[0].world, ScriptWorld::page);
    EXPECT_EQ(scripts[1].world, ScriptWorld::page);
    EXPECT_EQ(scripts[2].world, ScriptWorld::host);
    for (const auto& script : scripts) {
        EXPECT_TRUE(script.forMainFrameOnly);
        EXPECT_THAT(script.allowedOriginRules, ElementsAre(QStringLiteral("*")));
    }
}

TEST(Assets, AjaxHookTextIsThePublishedBuildAfterTwoCommentLines) {
    const QStringList lines = Assets::scripts().ajaxHook.split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("// ajax-hook 3.0.3")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("// ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("ah={proxy:")) || lines[2].contains(QStringLiteral("e.ah=")));
    EXPECT_TRUE(Assets::scripts().ajaxHook.endsWith(u'\n'));
    EXPECT_FALSE(Assets::scripts().ajaxHook.contains(QStringLiteral("sourceMappingURL")));
}
}  // namespace
