// A window the service's page opens for one of its own addresses is the
// engine's answer to the page, in the program's pop-up: the two pages know
// each other (window.opener, postMessage) as in a browser, the pop-up still
// gets the program's scripts and bridge, and its later navigations are still
// judged by the host.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/web_popup_window.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {
// The opener answers every hello with a welcome and keeps what it heard.
const char* kOpener = R"(<!doctype html><html><head><title>Opener</title><script>
window.heard = [];
addEventListener('message', function (event) {
  window.heard.push({ data: event.data, origin: event.origin, fromOpened: event.source === window.opened });
  event.source.postMessage('welcome', event.origin);
});
function click(href, rel) {
  var link = document.createElement('a');
  link.href = href;
  link.target = '_blank';
  if (rel) link.rel = rel;
  document.body.appendChild(link);
  link.click();
}
</script></head><body></body></html>)";

// The opened page says hello to its opener and asks the API for something,
// which the program's page script routes through the host.
const char* kChild = R"(<!doctype html><html><head><title>Child</title><script>
window.child = { opener: !!window.opener };
addEventListener('message', function (event) { window.child.welcomed = event.data; });
if (window.opener) window.opener.postMessage('hello', location.origin);
fetch('https://devaw.lumora-api.test/v1/child-ping', { method: 'GET' }).catch(function () {});
</script></head><body><p>child</p></body></html>)";

struct OpenCase {
    const char* name;
    const char* script;  // run in the opener; %1 is the child's address
    bool opener;         // what the child sees, as in Chromium
    bool sameWindow;     // the hello comes from the window window.open returned
};

class PopupOpenerTest : public HttpsSuite, public testing::WithParamInterface<OpenCase> {
protected:
    static void SetUpTestSuite() {
        startServer([](httplib::Server& routes) {
            routes.Get("/opener", [](const httplib::Request&, httplib::Response& res) { res.set_content(kOpener, "text/html"); });
            for (const char* path : {"/child", "/later"})
                routes.Get(path, [](const httplib::Request&, httplib::Response& res) { res.set_content(kChild, "text/html"); });
            routes.Get("/v1/child-ping", [](const httplib::Request&, httplib::Response& res) {
                res.set_header("Access-Control-Allow-Origin", "*");
                res.set_content("{}", "application/json");
            });
        });
    }

    void TearDown() override {
        for (WebPopupWindow* popup : EngineHarness::popupWindows()) popup->close();
        waitUntil([] { return EngineHarness::popupWindows().isEmpty(); }, 2s);
    }

    static std::optional<json> evalIn(WebPopupWindow* popup, const QString& expression) {
        const auto text =
            QCoro::waitFor(popup->webView()->evaluateJavascript(QStringLiteral("JSON.stringify(%1)").arg(expression)));
        if (!text || !text->is_string()) return std::nullopt;
        return json::parse(text->get<std::string>());
    }

    int requestsFor(const std::string& target) const {
        int count = 0;
        for (const auto& request : server->requests()) count += request.target == target;
        return count;
    }

    HostRecorder host;
};

TEST_P(PopupOpenerTest, TheWindowKnowsItsOpenerAsInABrowser) {
    std::vector<QUrl> popupNavigations;
    host.navigationPolicy = [&](WebView* popupView, const NavigationAction& action, std::function<void()>) {
        if (popupView) popupNavigations.push_back(action.url);
        return std::optional<NavigationActionPolicy>();
    };
    MainView view(host, QStringLiteral("https://app.lumora.test/opener"));
    ASSERT_TRUE(view.loaded());
    const QString child = QStringLiteral("https://app.lumora.test/child?case=%1").arg(QLatin1String(GetParam().name));
    view.eval(QString::fromUtf8(GetParam().script).arg(child));

    ASSERT_TRUE(waitUntil([] { return EngineHarness::popupWindows().size() == 1; }));
    WebPopupWindow* popup = EngineHarness::popupWindows()[0];
    ASSERT_TRUE(waitUntil([&] { return popup->windowTitle() == u"Child"; })) << popup->windowTitle().toStdString();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->webView()->url(), QUrl(child));
    EXPECT_EQ(evalIn(popup, QStringLiteral("window.child.opener")), json(GetParam().opener));
    if (GetParam().opener) {
        EXPECT_TRUE(waitUntil([&] { return evalIn(popup, QStringLiteral("window.child.welcomed")) == json("welcome"); }));
        EXPECT_EQ(view.eval(QStringLiteral("window.heard")),
                  json::array({{{"data", "hello"}, {"origin", "https://app.lumora.test"}, {"fromOpened", GetParam().sameWindow}}}));
    }
    // Loaded once, by the engine, in the one window; the opener stayed.
    EXPECT_EQ(requestsFor("/child?case=" + std::string(GetParam().name)), 1);
    EXPECT_EQ(view.eval(QStringLiteral("location.pathname")), json("/opener"));

    // The program's page script runs in the pop-up and reaches the host.
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(host.intercepts.begin(), host.intercepts.end(), [](const WebViewInterceptRequest& r) {
            return r.url.contains(QStringLiteral("/v1/child-ping")) && r.type == u"onRequest";
        });
    }));
    // The host judges what the pop-up does next, and only that.
    EXPECT_TRUE(popupNavigations.empty());
    evalIn(popup, QStringLiteral("location.href = '/later'"));
    ASSERT_TRUE(waitUntil([&] { return popup->webView()->url().path() == u"/later"; }));
    EXPECT_THAT(popupNavigations, ElementsAre(QUrl(QStringLiteral("https://app.lumora.test/later"))));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PopupOpenerTest,
    testing::Values(OpenCase{"windowOpen", "window.opened = window.open('%1')", true, true},
                    OpenCase{"windowOpenWithFeatures", "window.opened = window.open('%1', 'named', 'width=500,height=400')",
                             true, true},
                    OpenCase{"windowOpenWithoutOpener", "window.opened = window.open('%1', '_blank', 'noopener')", false,
                             false},
                    // A link to a new tab has no opener unless it asks for one.
                    OpenCase{"blankTargetLink", "click('%1')", false, false},
                    OpenCase{"blankTargetLinkWithOpener", "click('%1', 'opener')", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
