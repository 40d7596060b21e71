// The page scripts in the real engine: pages of the service and an API host
// served over HTTPS on loopback, the host's side recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/web_engine_runtime.h"
#include "support/engine_harness.h"
#include "support/https_server.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// The response scheme must be known before the application object exists.
const bool schemesRegistered = (WebEngineRuntime::registerUrlSchemes(), true);

const char* kPage = R"(<!doctype html><html><head><title>Lumora test page</title>
<script>
window.__alerts = [];
window.alert = function (message) { window.__alerts.push(message); };
window.__events = [];
window.addEventListener('onWebViewMicrophonePermissionDenied', function () { window.__events.push('denied'); });
window.__warns = [];
var pageWarn = console.warn;
console.warn = function (message) { window.__warns.push(String(message)); pageWarn.apply(console, arguments); };
function settle(promise) {
  return promise.then(function (value) { return { value: value }; },
                      function (error) { return { failed: String(error && error.message || error) }; });
}
function fetchJson(url, options) {
  return settle(fetch(url, options).then(function (r) {
    return r.text().then(function (text) { return { status: r.status, body: text, type: r.headers.get('content-type') }; });
  }));
}
function xhr(method, url) {
  return new Promise(function (resolve) {
    var request = new XMLHttpRequest();
    request.open(method, url);
    request.onload = function () { resolve({ status: request.status, body: request.responseText }); };
    request.onerror = function () { resolve({ failed: 'error' }); };
    request.ontimeout = function () { resolve({ failed: 'timeout' }); };
    request.send();
  });
}
function keep(name, promise) { window[name] = null; promise.then(function (v) { window[name] = v; }); }
</script></head><body>%1</body></html>)";

const char* kMenu = R"(<div class="menus"><div class="menus-list"><div class="menuItem file"><ul>%1</ul></div></div></div>)";

std::string page(const std::string& body = "") {
    return QString::fromUtf8(kPage).arg(QString::fromStdString(body)).toStdString();
}

std::string menu(int entries) {
    QString items;
    for (int i = 1; i <= entries; ++i) items += QStringLiteral("<li>entry %1</li>").arg(i);
    return QString::fromUtf8(kMenu).arg(items).toStdString();
}

void allowCors(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "https://app.lumora.test");
    res.set_header("Access-Control-Allow-Headers", "x-test, authorization");
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
}

class PageScriptsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TestHttpsServer::available()) return;
        server = std::make_unique<TestHttpsServer>();
        auto& routes = server->routes();
        auto html = [](std::string body) {
            return [body](const httplib::Request&, httplib::Response& res) { res.set_content(page(body), "text/html"); };
        };
        routes.Get("/page", html(""));
        routes.Get("/menu4", html(menu(4)));
        routes.Get("/menu5", html(menu(5)));
        routes.Get("/stub", html(R"(<script src="/js/ajaxhook.ade23bc2.js?v=3"></script>)"));
        routes.Get("/js/ajaxhook.ade23bc2.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("window.__served = true;", "application/javascript");
        });
        routes.Options(".*", [](const httplib::Request&, httplib::Response& res) {
            allowCors(res);
            res.status = 204;
        });
        routes.Get("/v1/items", [](const httplib::Request&, httplib::Response& res) {
            allowCors(res);
            res.set_content(R"({"items":[1,2]})", "application/json");
        });
        routes.Post("/v1/items", [](const httplib::Request&, httplib::Response& res) {
            allowCors(res);
            res.set_content(R"({"posted":true})", "application/json");
        });
        routes.Get("/v1/slow", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
            allowCors(res);
            res.set_content(R"({"slow":true})", "application/json");
        });
        routes.Get("/v1/text", [](const httplib::Request&, httplib::Response& res) {
            allowCors(res);
            res.set_content("plain words", "text/plain");
        });
        server->start();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env (LUMORA_SIM_CERT is unset)";
        server->clearRequests();
    }

    // The view with the page loaded, or null (the failure is reported).
    std::unique_ptr<MainView> open(const std::string& path, const char* host = "app.lumora.test") {
        auto view = std::make_unique<MainView>(this->host, QStringLiteral("https://%1%2").arg(host).arg(path.c_str()));
        const auto title = view->eval(QStringLiteral("document.title"));
        if (view->loaded() && title == json("Lumora test page")) return view;
        ADD_FAILURE() << path << " did not load: " << (title ? title->dump() : "no title");
        return nullptr;
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& request : host.intercepts)
            out.push_back(request.initiator.value_or(QString()).toStdString() + ":" +
                          request.type.value_or(QString()).toStdString());
        return out;
    }
    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server->requests())
            if (request.path == path && request.method != "OPTIONS") ++count;
        return count;
    }

    static inline std::unique_ptr<TestHttpsServer> server;
    HostRecorder host;
};

TEST_F(PageScriptsTest, HookedFetchReportsRequestThenResponse) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "keep('__r', fetchJson('https://gw.lumora-api.test/v1/items?b=2&rnd=5&a=1',"
        " {method: 'get', headers: new Map([['x-test', '1']])}))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json({{"value", {{"status", 200}, {"body", R"({"items":[1,2]})"}, {"type", "application/json"}}}}));
    ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 2; }));
    EXPECT_THAT(types(), ElementsAre("fetch:onRequest", "fetch:onResponse"));
    const auto& request = host.intercepts[0];
    EXPECT_EQ(request.method, QStringLiteral("get"));
    EXPECT_EQ(request.url, QStringLiteral("https://gw.lumora-api.test/v1/items?a=1&b=2"));
    EXPECT_EQ(request.requestHeaders, json({{"x-test", "1"}}));
    const auto& response = host.intercepts[1];
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.response, json(R"({"items":[1,2]})"));
    EXPECT_EQ(response.contentType(), QStringLiteral("application/json"));
    EXPECT_EQ(requestsTo("/v1/items"), 1u);
}

// A signed-in answer must be stored under its user however the page spells
// the header's name.
TEST_F(PageScriptsTest, HookedFetchHeaderNamesReachTheHostInLowerCase) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    for (const char* headers : {"{Authorization: 'Bearer lm1,42,abc', 'X-Test': '1'}",
                                "new Map([['Authorization', 'Bearer lm1,42,abc'], ['X-Test', '1']])",
                                "new Headers({Authorization: 'Bearer lm1,42,abc', 'X-Test': '1'})"}) {
        SCOPED_TRACE(headers);
        host.intercepts.clear();
        view->eval(QStringLiteral("keep('__h', fetchJson('https://gw.lumora-api.test/v1/items', {method: 'GET', headers: %1}))")
                       .arg(QLatin1String(headers)));
        ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 2; }));
        EXPECT_EQ(host.intercepts[0].requestHeaders, json({{"authorization", "Bearer lm1,42,abc"}, {"x-test", "1"}}));
        EXPECT_EQ(host.intercepts[1].userId(), 42);
    }
}

TEST_F(PageScriptsTest, BareFetchPostAndRelativeAddressesAreNotHooked) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "keep('__r', Promise.all([fetchJson('https://gw.lumora-api.test/v1/items'),"
        " fetchJson('https://gw.lumora-api.test/v1/items', {method: 'POST', body: 'x'}),"
        " fetchJson('/v1/items', {method: 'GET'}),"
        " settle(xhr('POST', 'https://gw.lumora-api.test/v1/items'))]))"));
    const auto results = view->waitForValue(QStringLiteral("window.__r"));
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)[0]["value"]["status"], 200);
    EXPECT_EQ((*results)[1]["value"]["body"], R"({"posted":true})");
    EXPECT_EQ((*results)[2]["value"]["status"], 200);
    EXPECT_EQ((*results)[3]["value"]["status"], 200);
    EXPECT_THAT(host.intercepts, IsEmpty());
    EXPECT_EQ(requestsTo("/v1/items"), 4u);
}

TEST_F(PageScriptsTest, FetchTimeLimitIsThreeSecondsUnlessTheHostAnswersOne) {
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        if (request.type == u"onRequest" && request.url.contains(QStringLiteral("limit=answer")))
            return WebViewInterceptResponse{std::nullopt, std::nullopt, 8000};
        return std::nullopt;
    };
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "keep('__r', Promise.all([fetchJson('https://gw.lumora-api.test/v1/slow?ms=3600&limit=default', {method: 'GET'}),"
        " fetchJson('https://gw.lumora-api.test/v1/slow?ms=3600&limit=answer', {method: 'GET'})]))"));
    const auto results = view->waitForValue(QStringLiteral("window.__r"), 15s);
    ASSERT_TRUE(results);
    EXPECT_TRUE((*results)[0].contains("failed")) << results->dump();
    EXPECT_EQ((*results)[1]["value"]["body"], R"({"slow":true})") << results->dump();
    std::vector<std::string> stages;
    for (const auto& request : host.intercepts)
        stages.push_back(request.type->toStdString() + (request.url.contains(QStringLiteral("answer")) ? "+" : "-"));
    EXPECT_THAT(stages, testing::UnorderedElementsAre("onRequest-", "onRequest+", "onError-", "onResponse+"));
}

TEST_F(PageScriptsTest, FailuresAreAnsweredFromTheStoredBody) {
    // The slow request fails at its 300 ms limit; the non-JSON body fails to
    // parse. With a stored body the page gets it as a success.
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        if (request.type == u"onRequest") return WebViewInterceptResponse{std::nullopt, std::nullopt, 300};
        if (request.type == u"onError" && request.url.contains(QStringLiteral("stored=1")))
            return WebViewInterceptResponse{json(R"({"cached":true})"), QStringLiteral("application/json"), std::nullopt};
        return std::nullopt;
    };
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "keep('__r', Promise.all(["
        " fetchJson('https://gw.lumora-api.test/v1/slow?ms=1500&stored=1', {method: 'GET'}),"
        " fetchJson('https://gw.lumora-api.test/v1/text?stored=1', {method: 'GET'}),"
        " fetchJson('https://gw.lumora-api.test/v1/text?stored=0', {method: 'GET'})]))"));
    const auto results = view->waitForValue(QStringLiteral("window.__r"));
    ASSERT_TRUE(results);
    const json stored = {{"value", {{"status", 200}, {"body", R"({"cached":true})"}, {"type", "application/json"}}}};
    EXPECT_EQ((*results)[0], stored);
    EXPECT_EQ((*results)[1], stored);
    EXPECT_TRUE((*results)[2].contains("failed")) << results->dump();
    int errors = 0;
    for (const auto& request : host.intercepts) errors += request.type == u"onError";
    EXPECT_EQ(errors, 3);
}

TEST_F(PageScriptsTest, XmlHttpRequestIsHookedThroughAjaxHook) {
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        if (request.type == u"onRequest" && request.url.contains(QStringLiteral("/v1/slow")))
            return WebViewInterceptResponse{std::nullopt, std::nullopt, 300};
        if (request.type == u"onError" && request.url.contains(QStringLiteral("stored=1")))
            return WebViewInterceptResponse{json(R"({"cached":true})"), QStringLiteral("application/json"), std::nullopt};
        return std::nullopt;
    };
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral("keep('__r', xhr('GET', 'https://gw.lumora-api.test/v1/items?z=1&y=2'))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json({{"status", 200}, {"body", R"({"items":[1,2]})"}}));
    ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 2; }));
    EXPECT_THAT(types(), ElementsAre("ajax:onRequest", "ajax:onResponse"));
    EXPECT_EQ(host.intercepts[1].url, QStringLiteral("https://gw.lumora-api.test/v1/items?y=2&z=1"));
    EXPECT_EQ(host.intercepts[1].status, 200);
    EXPECT_EQ(host.intercepts[1].response, json(R"({"items":[1,2]})"));

    host.intercepts.clear();
    view->eval(QStringLiteral(
        "keep('__r', Promise.all([xhr('GET', 'https://gw.lumora-api.test/v1/slow?ms=1500&stored=1'),"
        " xhr('GET', 'https://gw.lumora-api.test/v1/slow?ms=1500&stored=0')]))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json::array({{{"status", 200}, {"body", R"({"cached":true})"}}, {{"failed", "timeout"}}}));
    std::vector<QString> messages;
    for (const auto& request : host.intercepts)
        if (request.type == u"onError") messages.push_back(request.message.value_or(QString()));
    EXPECT_THAT(messages, ElementsAre(QStringLiteral("timeout"), QStringLiteral("timeout")));
}

TEST_F(PageScriptsTest, LocalStorageThroughTheController) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    const auto written = QCoro::waitFor(host.controller->setLocalStorages(
        {{QStringLiteral("passport_api_token"), QStringLiteral("\"tok,42\"")}, {QStringLiteral("b"), QStringLiteral("null")}}));
    ASSERT_TRUE(written);
    EXPECT_THAT(*written, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("passport_api_token"),
                                                                  QStringLiteral("\"tok,42\"")},
                                      WebViewHookLocalStorageItem{QStringLiteral("b"), QString()}));
    const auto read = QCoro::waitFor(
        host.controller->getLocalStorages({QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("passport_api_token")}));
    ASSERT_TRUE(read);
    EXPECT_THAT(*read, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("b"), QString()},
                                   WebViewHookLocalStorageItem{QStringLiteral("missing"), QString()},
                                   WebViewHookLocalStorageItem{QStringLiteral("passport_api_token"),
                                                               QStringLiteral("\"tok,42\"")}));
    EXPECT_EQ(view->eval(QStringLiteral("flutterSetLocalStorages({items: [{key: 'c', value: 'x'}], echo: false})")),
              std::nullopt);
    EXPECT_EQ(view->eval(QStringLiteral("localStorage.getItem('c')")), json("x"));
}

TEST_F(PageScriptsTest, PrintEntryRemovedFromAFourEntryMenuOnly) {
    auto four = open("/menu4");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->waitForValue(QStringLiteral(
                  "document.querySelectorAll('.menus .menus-list .menuItem.file li').length === 3 ? "
                  "Array.from(document.querySelectorAll('li')).map(function (e) { return e.textContent; }) : null"),
                  3s),
              json({"entry 1", "entry 2", "entry 3"}));
    auto five = open("/menu5");
    ASSERT_TRUE(five);
    waitUntil([] { return false; }, 1200ms);
    EXPECT_EQ(five->eval(QStringLiteral("document.querySelectorAll('.menuItem.file li').length")), json(5));
}

TEST_F(PageScriptsTest, MicrophoneDenialShowsTheHostsNotice) {
    host.microphoneNotice = QStringLiteral("Allow the microphone in Settings");
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "console.error('NotAllowedError: notallowederror: Permission denied, possibly because the user denied permission')"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__alerts.length ? window.__alerts : null")),
              json({"Allow the microphone in Settings"}));
    EXPECT_EQ(view->eval(QStringLiteral("window.__events")), json({"denied"}));
    EXPECT_TRUE(waitUntil([&] { return !host.privacyKinds.empty(); }));
    EXPECT_THAT(host.privacyKinds, ElementsAre(QStringLiteral("Privacy_Microphone")));

    view->eval(QStringLiteral("flutterMicrophonePermissionDeniedNotification()"));
    EXPECT_EQ(view->eval(QStringLiteral("window.__alerts[1]")),
              json("You need to allow microphone permission to use this feature."));
}

TEST_F(PageScriptsTest, ThePagesOwnAjaxHookGetsTheStub) {
    auto view = open("/stub");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__warns.indexOf('ajaxhook blocked') >= 0 || null")), json(true));
    EXPECT_EQ(view->eval(QStringLiteral("window.__served === true")), json(false));
    EXPECT_EQ(requestsTo("/js/ajaxhook.ade23bc2.js"), 0u);
}

TEST_F(PageScriptsTest, AHostOutsideTheServiceGetsNoHooksAndIsRefused) {
    auto view = open("/page", "www.outside.test");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->eval(QStringLiteral(
                  "[fetch.toString().indexOf('[native code]') > 0, XMLHttpRequest.toString().indexOf('[native code]') > 0,"
                  " typeof flutterGetLocalStorages, typeof lumoraBridge.callHandler]")),
              json({true, true, "function", "function"}));
    view->eval(QStringLiteral(
        "keep('__r', settle(lumoraBridge.callHandler('flutterInterceptRequest', {type: 'onResponse', method: 'GET',"
        " url: 'https://gw.lumora-api.test/v1/me', headers: {request: {}, response: {'content-type': 'application/json'}},"
        " status: 200, response: '{}'})))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")), json({{"value", nullptr}}));
    EXPECT_THAT(host.intercepts, IsEmpty());
}
}  // namespace
