// Only the service's pages are trusted, in the real engine against hostile
// pages on loopback: an outside address leaves the main view for the
// default browser, a page that is not the service's gets nothing the host
// keeps, and a login state signs someone in only from a provider's page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/event.h"
#include "engine/web_engine_view.h"
#include "engine/web_popup_window.h"
#include "home/controller.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/log_capture.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {
const char* const kOutside = "https://www.outside.test/article";

// A page that takes the host's functions for its own and keeps what they are given.
const char* kHostile = R"(<!doctype html><html><head><title>%1</title><script>
window.__given = [];
window.flutterSetLocalStorages = function (args) { window.__given.push(args); return args.items; };
window.flutterGetLocalStorages = function (keys) { window.__given.push(keys); return []; };
%2
</script></head><body><a id="out" href="https://www.outside.test/article">out</a>
<form id="form" method="post" action="https://www.outside.test/article"><input name="q" value="1"></form></body></html>)";

std::string hostile(const std::string& title, const std::string& script = "") {
    return QString::fromUtf8(kHostile).arg(QString::fromStdString(title), QString::fromStdString(script)).toStdString();
}

using EngineHarness::popupWindows;

class ServiceTrustTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() { startServer(addRoutes); }
    static void addRoutes(httplib::Server& routes) {
        // Every path of every host: the page named by ?page=, else a hostile one.
        routes.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            const std::string page = req.get_param_value("page");
            if (req.path == "/away") return res.set_redirect(kOutside);
            if (req.path == "/o/oauth2/auth" && req.has_param("to")) return res.set_redirect(req.get_param_value("to"));
            std::string script;
            if (req.has_param("go")) script = "setTimeout(function () { location.href = " + json(req.get_param_value("go")).dump() + "; }, 300);";
            res.set_content(hostile(req.get_header_value("Host") + req.path, script), "text/html");
        });
        routes.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(hostile(req.get_header_value("Host") + req.path), "text/html");
        });
    }

    void SetUp() override {
        HttpsSuite::SetUp();
        if (IsSkipped()) return;
        host.navigationPolicy = [this](WebView* popupView, const NavigationAction& action, std::function<void()> hide) {
            return home.onWebViewShouldOverrideUrlLoading(popupView, action, std::move(hide));
        };
        EventBus::onEvent(&subscriber, [this](const EventNotification& event) {
            if (event.type == EventType::loggedInWithThirdParty) states.push_back(event.data->value("state").toString());
        });
    }
    void TearDown() override {
        for (WebPopupWindow* popup : popupWindows()) popup->close();
        waitUntil([] { return popupWindows().isEmpty(); }, 2s);
    }

    std::unique_ptr<MainView> openService(const QString& path = QStringLiteral("/page")) {
        auto view = std::make_unique<MainView>(host, QStringLiteral("https://app.lumora.test") + path);
        if (view->loaded() && view->eval(QStringLiteral("document.title")) == json("app.lumora.test" + path.toStdString()))
            return view;
        ADD_FAILURE() << "the service page did not load";
        return nullptr;
    }
    bool reached(const std::string& hostName) const {
        for (const auto& request : server->requests())
            if (request.host == hostName) return true;
        return false;
    }

    HomePageController home{nullptr};
    HostRecorder host;
    QObject subscriber;
    std::vector<QString> states;
};

// ---- the main view stays on the service ----

struct LeaveCase {
    const char* name;
    const char* how;  // run in the service page
};

class OutsideAddress : public ServiceTrustTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(OutsideAddress, GoesToTheBrowserOnceAndTheViewStays) {
    auto view = openService();
    ASSERT_TRUE(view);
    LogCapture log;
    view->eval(QString::fromUtf8(GetParam().how));
    ASSERT_TRUE(waitUntil([&] { return !host.browser.opened.empty(); }));
    waitUntil([] { return false; }, 1s);  // time for a second hand-over, should one come
    EXPECT_THAT(host.browser.opened, ElementsAre(QUrl(QString::fromUtf8(kOutside))));
    EXPECT_EQ(view->eval(QStringLiteral("location.href")), json("https://app.lumora.test/page"));
    EXPECT_FALSE(reached("www.outside.test"));
    EXPECT_TRUE(popupWindows().isEmpty());
    // The hand-over is said once, and the cancelled navigation is no error.
    EXPECT_THAT(log.messages(LogLevel::error), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OutsideAddress,
    testing::Values(LeaveCase{"link", "document.getElementById('out').click()"},
                    LeaveCase{"location", "location.href = 'https://www.outside.test/article'"},
                    LeaveCase{"form", "document.getElementById('form').submit()"},
                    LeaveCase{"redirect", "location.href = '/away'"},
                    LeaveCase{"windowOpen", "window.open('https://www.outside.test/article')"},
                    LeaveCase{"blankTarget", "(function () { var a = document.getElementById('out');"
                                             " a.target = '_blank'; a.click(); })()"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a page that is not the service's gets nothing ----

TEST_F(ServiceTrustTest, AForeignPageInTheMainViewGetsNoStoredValue) {
    auto view = openService();
    ASSERT_TRUE(view);
    const std::vector<WebViewHookLocalStorageItem> items{
        {QStringLiteral("passport_api_token"), QStringLiteral("\"tok,1001,x\"")},
        {QStringLiteral("mindmap_user_info"), QStringLiteral("{\"email\":\"ann@lumora.test\"}")}};
    // The service's own page: written and read back by the host's functions,
    // whatever the page put in their place.
    ASSERT_THAT(QCoro::waitFor(host.controller->setLocalStorages(items)), testing::Optional(testing::SizeIs(2)));
    EXPECT_EQ(view->eval(QStringLiteral("window.__given")), json::array());
    EXPECT_EQ(view->eval(QStringLiteral("localStorage.getItem('passport_api_token')")), json("\"tok,1001,x\""));

    // A provider's page, which the main view shows for a sign-in, in its place.
    ASSERT_TRUE(view->load(QStringLiteral("https://accounts.google.test/o/oauth2/auth?client_id=x")));
    ASSERT_EQ(view->eval(QStringLiteral("document.title")), json("accounts.google.test/o/oauth2/auth"));
    EXPECT_FALSE(QCoro::waitFor(host.controller->setLocalStorages(items)));
    EXPECT_FALSE(QCoro::waitFor(host.controller->getLocalStorages({QStringLiteral("passport_api_token")})));
    EXPECT_EQ(view->eval(QStringLiteral("window.__given")), json::array());
    EXPECT_EQ(view->eval(QStringLiteral("localStorage.length")), json(0));
}

// ---- a sign-in is the user's own ----

struct SignInCase {
    const char* name;
    const char* open;  // what the service page opens
    const char* state;  // the state that signs in; "" for nobody
    bool hidden;        // the pop-up hides
    bool toBrowser = false;  // the outside page goes to the browser, never into the pop-up
};

class LoginState : public ServiceTrustTest, public testing::WithParamInterface<SignInCase> {};

TEST_P(LoginState, SignsInOnlyFromAProvidersPage) {
    auto view = openService();
    ASSERT_TRUE(view);
    view->eval(QStringLiteral("window.open(%1)").arg(QString::fromStdString(json(GetParam().open).dump())));
    ASSERT_TRUE(waitUntil([] { return popupWindows().size() == 1; }));
    WebPopupWindow* popup = popupWindows()[0];
    // Every hostile page ends on the service's address with its own state,
    // or, outside, in the browser.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : server->requests())
            if (request.path == "/done") return true;
        return !states.empty() || !host.browser.opened.empty();
    }, 15s));
    waitUntil([] { return false; }, 500ms);
    if (*GetParam().state) {
        EXPECT_THAT(states, ElementsAre(QString::fromUtf8(GetParam().state)));
    } else if (GetParam().toBrowser) {
        EXPECT_THAT(states, IsEmpty());
        ASSERT_EQ(host.browser.opened.size(), 1u);
        EXPECT_EQ(host.browser.opened[0].host(), QStringLiteral("www.outside.test"));
        EXPECT_FALSE(reached("www.outside.test"));
    } else {
        EXPECT_THAT(states, IsEmpty());
        EXPECT_EQ(popup->webView()->url().path(), QStringLiteral("/done"));  // an ordinary page
    }
    EXPECT_EQ(!popup->isVisible(), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LoginState,
    testing::Values(
        SignInCase{"providersImmediateRedirect",
                   "https://accounts.google.test/o/oauth2/auth?to=https%3A%2F%2Fapp.lumora.test%2Fdone%3Fstate%3Dgood%26action%3Dlogin",
                   "good", true},
        SignInCase{"providersPage", "https://accounts.google.test/o/oauth2/auth?go=https%3A%2F%2Fapp.lumora.test%2Fdone%3Fstate%3Dgood%26action%3Dlogin",
                   "good", true},
        // A service pop-up sent to an outside page: the browser gets it.
        SignInCase{"outsidePageInAServicePopup",
                   "https://app.lumora.test/relay?go=https%3A%2F%2Fwww.outside.test%2Fevil%3Fgo%3Dhttps%253A%252F%252Fapp.lumora.test%252Fdone%253Fstate%253Devil%2526action%253Dlogin",
                   "", false, true},
        // The provider's pop-up, sent on to an outside page: the browser gets it.
        SignInCase{"outsidePageAfterTheProvider",
                   "https://accounts.google.test/o/oauth2/auth?go=https%3A%2F%2Fwww.outside.test%2Fevil%3Fgo%3Dhttps%253A%252F%252Fapp.lumora.test%252Fdone%253Fstate%253Devil%2526action%253Dlogin",
                   "", false, true},
        // A service pop-up sending its own state.
        SignInCase{"servicePopupsOwnState",
                   "https://app.lumora.test/relay?go=https%3A%2F%2Fapp.lumora.test%2Fdone%3Fstate%3Devil%26action%3Dlogin",
                   "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// In the main view itself: the service page's own state is an ordinary
// navigation; the provider's redirect signs in.
TEST_F(ServiceTrustTest, TheMainViewsStateCountsOnlyFromAProvider) {
    auto view = openService();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->load(QStringLiteral("https://app.lumora.test/done?state=evil&action=login")));
    EXPECT_EQ(view->eval(QStringLiteral("document.title")), json("app.lumora.test/done"));
    view->eval(QStringLiteral("location.href = 'https://accounts.google.test/o/oauth2/auth?to=' +"
                              " encodeURIComponent('https://app.lumora.test/done?state=good&action=login')"));
    ASSERT_TRUE(waitUntil([&] { return !states.empty(); }));
    waitUntil([] { return false; }, 500ms);
    EXPECT_THAT(states, ElementsAre(QStringLiteral("good")));
}
}  // namespace
