// The page scripts in the real engine: pages of the service and an API host
// served over HTTPS on loopback, the host's side recorded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <memory>
#include <thread>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "engine/page_dialogs.h"
#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"
#include "support/engine_harness.h"
#include "support/https_suite.h"
#include "support/message_boxes.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Template for the test pages: page() puts the body at %1, so the script must hold no other
// percent sign followed by a digit. It replaces alert() and wraps console.warn before a body
// script can run, so the tests can read what the page itself was told from __alerts, __events and
// __warns. settle() reports a rejection by its message, outcome() by its error name. keep() first
// sets its slot to null, so a test waiting on that name cannot pick up the result of an earlier
// call.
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
// An address on the API host, tagged with the running case.
function api(path) {
  return 'https://gw.lumora-api.test' + path + (path.indexOf('?') < 0 ? '?' : '&') + 'case=' + window.__case;
}
function keep(name, promise) { window[name] = null; promise.then(function (v) { window[name] = v; }); }
function outcome(promise) {
  return promise.then(function (v) { return v; }, function (e) { return { failed: e && e.name || String(e) }; });
}
function read(r) {
  return r.text().then(function (text) { return { status: r.status, body: text }; });
}
// An XMLHttpRequest and every event it fires, in order: readystatechange
// with its readyState, others marked '!' when they are not ProgressEvents.
function xhrLog(url, options) {
  options = options || {};
  return new Promise(function (resolve) {
    var x = new XMLHttpRequest();
    var events = [];
    var done = function () {
      resolve({ events: events, status: x.status, body: x.responseText, readyState: x.readyState, timeout: x.timeout });
    };
    ['readystatechange', 'load', 'error', 'timeout', 'abort', 'loadend'].forEach(function (type) {
      x.addEventListener(type, function (e) {
        events.push(type === 'readystatechange' ? type + x.readyState : type + (e instanceof ProgressEvent ? '' : '!'));
        if (type === 'loadend' && !options.sync) setTimeout(done, 0);
      });
    });
    x.open(options.method || 'GET', url, !options.sync);
    events.push('opened' + x.readyState);
    (options.headers || []).forEach(function (h) { x.setRequestHeader(h[0], h[1]); });
    if (options.timeout) x.timeout = options.timeout;
    x.send();
    if (options.abort) x.abort();
    if (options.sync) done();
  });
}
</script></head><body>%1</body></html>)";

// What the engine writes when a page's getUserMedia is refused, as a JavaScript text.
const char* const kDenial =
    "'NotAllowedError: notallowederror: Permission denied, possibly because the user denied permission'";

const char* kMenu = R"(<div class="menus"><div class="menus-list"><div class="menuItem file"><ul>%1</ul></div></div></div>)";

// The body goes in as raw HTML, unescaped, so routes can pass script and iframe elements. The
// title stays the one in kPage, which open() checks.
std::string page(const std::string& body = "") {
    return QString::fromUtf8(kPage).arg(QString::fromStdString(body)).toStdString();
}

// Entries are numbered from 1, so menu(4) gives "entry 1" to "entry 4" and a test can tell by the
// text which one was taken out.
std::string menu(int entries) {
    QString items;
    for (int i = 1; i <= entries; ++i) items += QStringLiteral("<li>entry %1</li>").arg(i);
    return QString::fromUtf8(kMenu).arg(items).toStdString();
}

// Lets a page read an answer from the API host, which is another origin to it. The routes pass the
// request's own Origin back, so pages of the service and of a foreign host are both allowed. A
// page may send custom headers only if they are listed here: a test that uses a new one must add
// it, or the browser refuses the request at the preflight.
void allowCors(httplib::Response& res, const std::string& origin = "https://app.lumora.test") {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Headers", "x-test, authorization");
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
}

// One server is shared by the suite, while googletest builds a new fixture, and with it a new
// HostRecorder, for each test. A policy or a recorded intercept therefore does not carry over to
// the next test.
class PageScriptsTest : public HttpsSuite {
protected:
    static void SetUpTestSuite() { startServer(addRoutes); }
    // Routes are matched by path alone, so the same table answers for the service's pages, the API
    // host and the foreign host. That is why "/page" can be opened on a host outside the service
    // to get the same page without the hooks, and why a relative "/v1/items" is answered as well.
    static void addRoutes(httplib::Server& routes) {
        // The returned handler keeps its own copy of the body, because it runs long after this
        // function has returned.
        auto html = [](std::string body) {
            return [body](const httplib::Request&, httplib::Response& res) { res.set_content(page(body), "text/html"); };
        };
        routes.Get("/page", html(""));
        // A page that keeps the browser's own alert, confirm and prompt.
        routes.Get("/ask", [](const httplib::Request&, httplib::Response& res) {
            // It cannot use kPage, whose script replaces alert(). The title has to be the same all
            // the same, since open() takes a page with another title as not loaded.
            res.set_content("<!doctype html><title>Lumora test page</title><p>asks</p>", "text/html");
        });
        // A service page with another site's frame, which says the microphone was denied.
        routes.Get("/framed", html(R"(<script>window.addEventListener('message', function (e) {
  if (e.data === 'denial said') window.__framed = true; });</script>
<iframe src="https://accounts.google.test/deny"></iframe>)"));
        // kDenial carries its own single quotes, so joining it into console.error(...) gives a
        // complete JavaScript string.
        routes.Get("/js/deny.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("console.error(") + kDenial + ");", "application/javascript");
        });
        // The frame writes to its console first and posts to the parent afterwards. Once the
        // parent has the message, the denial has already been written.
        routes.Get("/deny", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("<!doctype html><script>console.error(") + kDenial +
                                ");parent.postMessage('denial said', '*');</script>",
                            "text/html");
        });
        routes.Get("/menu4", html(menu(4)));
        routes.Get("/menu5", html(menu(5)));
        routes.Get("/stub", html(R"(<script src="/js/ajaxhook.ade23bc2.js?v=3"></script>)"));
        // A real answer that leaves a mark in the page. If the stub were not put in its place,
        // window.__served would be true and the server would have counted a request.
        routes.Get("/js/ajaxhook.ade23bc2.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("window.__served = true;", "application/javascript");
        });
        // Answers the preflight that a browser sends before a cross-origin request with a header
        // such as x-test or authorization. Without it those requests would fail before reaching
        // their route. requestsTo() and requestsOfCase() leave these out of their counts.
        routes.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.status = 204;
        });
        routes.Get("/v1/items", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.set_content(R"({"items":[1,2]})", "application/json");
        });
        routes.Post("/v1/items", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.set_content(R"({"posted":true})", "application/json");
        });
        // The whole answer is held back: the handler sleeps before it sets anything, so a client
        // sees nothing at all for `ms` milliseconds. This is the opposite of /v1/stream, which
        // starts early and ends late. The address must carry `ms`, as std::stoi throws on an empty
        // text.
        routes.Get("/v1/slow", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
            allowCors(res, req.get_header_value("Origin"));
            res.set_content(R"({"slow":true})", "application/json");
        });
        routes.Get("/v1/text", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.set_content("plain words", "text/plain");
        });
        // A JSON answer in ten pieces spread over `ms`.
        routes.Get("/v1/stream", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            // With ms=1500 each piece waits 150 ms, so the first one arrives well before a limit
            // of 500 ms and the last one well after it.
            const int pause = std::stoi(req.get_param_value("ms")) / 10;
            // Of a type the server does not compress, so each piece leaves at once.
            res.set_chunked_content_provider("application/x-ndjson", [pause](size_t offset, httplib::DataSink& sink) {
                // The library calls this again and again with the number of bytes written so far.
                // The first call writes "[0" at offset 0, the next ones ",0" at offsets 2, 4 and
                // so on. The tenth call, at offset 18, adds ",0" and the closing bracket and ends
                // the answer, which makes "[0,0,0,0,0,0,0,0,0,0]", 21 bytes of valid JSON.
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                sink.write(offset == 0 ? "[0" : ",0", 2);
                if (offset >= 18) {
                    sink.write("]", 1);
                    sink.done();
                }
                return true;
            });
        });
        // Sends back the header as the server received it, so a test can see what became of a
        // header that the page set twice.
        routes.Get("/v1/echo", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.set_content(json({{"method", req.method}, {"x-test", req.get_header_value("x-test")}}).dump(),
                            "application/json");
        });
        // An HTTP error that arrives promptly with a body, as opposed to a request that runs out
        // of time. The page can still read this body when nothing is stored for the address.
        routes.Get("/v1/gateway", [](const httplib::Request& req, httplib::Response& res) {
            allowCors(res, req.get_header_value("Origin"));
            res.status = 502;
            res.set_content("<html>Bad gateway</html>", "text/html");
        });
    }

    // The view with the page loaded, or null (the failure is reported).
    std::unique_ptr<MainView> open(const std::string& path, const char* host = "app.lumora.test") {
        // The parameter hides the fixture's member of the same name, so the recorder has to be
        // reached through this.
        auto view = std::make_unique<MainView>(this->host, QStringLiteral("https://%1%2").arg(host).arg(path.c_str()));
        const auto title = view->eval(QStringLiteral("document.title"));
        // Loading alone is not enough: the title shows that the document is one of the test pages
        // and not, say, an error page of the engine. Every route opened through here must
        // therefore keep this title.
        if (view->loaded() && title == json("Lumora test page")) return view;
        ADD_FAILURE() << path << " did not load: " << (title ? title->dump() : "no title");
        return nullptr;
    }
    // One "initiator:stage" text per report, in the order in which the host heard them, for
    // example "fetch:onRequest" and then "fetch:onResponse". A missing part becomes an empty text,
    // so it shows up as a mismatch instead of throwing.
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& request : host.intercepts)
            out.push_back(request.initiator.value_or(QString()).toStdString() + ":" +
                          request.type.value_or(QString()).toStdString());
        return out;
    }
    // Compares the path without its query, so "/v1/items?a=1&b=2" counts for "/v1/items".
    // Preflights are left out because the browser adds them, not the page.
    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server->requests())
            if (request.path == path && request.method != "OPTIONS") ++count;
        return count;
    }

    HostRecorder host;
};

// The page asks with "b=2&rnd=5&a=1" and the host hears "a=1&b=2": the query is sorted and rnd is
// dropped, while the method keeps the page's spelling. json(R"(...)") builds a JSON string and
// does not parse it, so the comparison says that the host gets the body as text.
TEST_F(PageScriptsTest, HookedFetchReportsRequestThenResponse) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "keep('__r', fetchJson('https://gw.lumora-api.test/v1/items?b=2&rnd=5&a=1',"
        " {method: 'get', headers: new Map([['x-test', '1']])}))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json({{"value", {{"status", 200}, {"body", R"({"items":[1,2]})"}, {"type", "application/json"}}}}));
    // The page may have its answer before the host has heard of it, so the reports are waited for
    // separately before they are indexed.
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
    // The three ways a page can give headers: a plain object, a Map and a Headers object. Headers
    // lowers the names by itself, the other two keep the page's spelling, so for them the lower
    // case has to come from the hook.
    for (const char* headers : {"{Authorization: 'Bearer lm1,42,abc', 'X-Test': '1'}",
                                "new Map([['Authorization', 'Bearer lm1,42,abc'], ['X-Test', '1']])",
                                "new Headers({Authorization: 'Bearer lm1,42,abc', 'X-Test': '1'})"}) {
        SCOPED_TRACE(headers);
        // Without this, the reports of the previous spelling would already satisfy the wait below
        // and the checks would read the old entries.
        host.intercepts.clear();
        view->eval(QStringLiteral("keep('__h', fetchJson('https://gw.lumora-api.test/v1/items', {method: 'GET', headers: %1}))")
                       .arg(QLatin1String(headers)));
        ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 2; }));
        EXPECT_EQ(host.intercepts[0].requestHeaders, json({{"authorization", "Bearer lm1,42,abc"}, {"x-test", "1"}}));
        // The user is read from the token in the request's authorization header, here the 42
        // between the commas of "lm1,42,abc". It is checked on the response report, the one that
        // brings the answer to store.
        EXPECT_EQ(host.intercepts[1].userId(), 42);
    }
}

// Four requests that must pass by the hooks: a fetch without options, a fetch with POST, a GET to
// a relative address and an XMLHttpRequest with POST. All four still have to work, so the server
// count is 4 while the host hears nothing.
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
    // The third value of the answer is the time limit in milliseconds. The server takes 3600 ms,
    // between the default of 3000 and this 8000, so of two otherwise equal requests only the one
    // with limit=answer succeeds.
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
    // The answer is reported once the host's copy of it has been read.
    waitUntil([&] { return host.intercepts.size() >= 4; }, 2s);
    // The two requests overlap, so the order of their reports is not fixed. Each stage is marked
    // "+" for the request whose limit the host set and "-" for the default one, and the list is
    // compared without order.
    std::vector<std::string> stages;
    for (const auto& request : host.intercepts)
        stages.push_back(request.type->toStdString() + (request.url.contains(QStringLiteral("answer")) ? "+" : "-"));
    EXPECT_THAT(stages, testing::UnorderedElementsAre("onRequest-", "onRequest+", "onError-", "onResponse+"));
}

TEST_F(PageScriptsTest, FailuresAreAnsweredFromTheStoredBody) {
    // The slow request fails at its 300 ms limit; the gateway's error page is
    // not the API's answer. With a stored body the page gets it as a success;
    // without one, the error page itself.
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        // The 300 ms apply to every request here, but they matter only to /v1/slow with its 1500
        // ms. The gateway answers at once, and its two errors come from the status and content,
        // not from the time.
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
        " fetchJson('https://gw.lumora-api.test/v1/gateway?stored=1', {method: 'GET'}),"
        " fetchJson('https://gw.lumora-api.test/v1/gateway?stored=0', {method: 'GET'})]))"));
    const auto results = view->waitForValue(QStringLiteral("window.__r"));
    ASSERT_TRUE(results);
    const json stored = {{"value", {{"status", 200}, {"body", R"({"cached":true})"}, {"type", "application/json"}}}};
    EXPECT_EQ((*results)[0], stored);
    EXPECT_EQ((*results)[1], stored);
    EXPECT_EQ((*results)[2], json({{"value", {{"status", 502}, {"body", "<html>Bad gateway</html>"}, {"type", "text/html"}}}}));
    int errors = 0;
    // One error for the request that ran out of time and one for each of the two gateway pages. A
    // failure is reported whether or not the host has something stored, since its reply to that
    // report is where the stored body comes from.
    for (const auto& request : host.intercepts) errors += request.type == u"onError";
    EXPECT_EQ(errors, 3);
}

TEST_F(PageScriptsTest, XmlHttpRequestIsHooked) {
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        if (request.type == u"onRequest" && request.url.contains(QStringLiteral("/v1/slow")))
            return WebViewInterceptResponse{std::nullopt, std::nullopt, 300};
        if (request.type == u"onError" && request.url.contains(QStringLiteral("stored=1")))
            return WebViewInterceptResponse{json(R"({"cached":true})"), QStringLiteral("application/json"), std::nullopt};
        return std::nullopt;
    };
    auto view = open("/page");
    ASSERT_TRUE(view);
    // The query is out of order on purpose: sent as "z=1&y=2", it reaches the host as "y=2&z=1",
    // sorted as it is for fetch.
    view->eval(QStringLiteral("keep('__r', xhr('GET', 'https://gw.lumora-api.test/v1/items?z=1&y=2'))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json({{"status", 200}, {"body", R"({"items":[1,2]})"}}));
    ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 2; }));
    EXPECT_THAT(types(), ElementsAre("ajax:onRequest", "ajax:onResponse"));
    EXPECT_EQ(host.intercepts[1].url, QStringLiteral("https://gw.lumora-api.test/v1/items?y=2&z=1"));
    EXPECT_EQ(host.intercepts[1].status, 200);
    EXPECT_EQ(host.intercepts[1].response, json(R"({"items":[1,2]})"));

    // Drops the reports of the first request, so that the messages collected below belong to the
    // two slow ones.
    host.intercepts.clear();
    view->eval(QStringLiteral(
        "keep('__r', Promise.all([xhr('GET', 'https://gw.lumora-api.test/v1/slow?ms=1500&stored=1'),"
        " xhr('GET', 'https://gw.lumora-api.test/v1/slow?ms=1500&stored=0')]))"));
    // Both requests run out of the host's 300 ms and both are reported as "timeout". With a stored
    // body the page sees a normal load with status 200, without one its own ontimeout runs.
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")),
              json::array({{{"status", 200}, {"body", R"({"cached":true})"}}, {{"failed", "timeout"}}}));
    std::vector<QString> messages;
    for (const auto& request : host.intercepts)
        if (request.type == u"onError") messages.push_back(request.message.value_or(QString()));
    EXPECT_THAT(messages, ElementsAre(QStringLiteral("timeout"), QStringLiteral("timeout")));
}

// What the page does with fetch and XMLHttpRequest, hooked, against the same
// in a page the hooks leave alone. The host limits a request to `limit=` ms
// (else 8000) and has a stored body for addresses with "stored=1".
struct HookCase {
    // Also the tag that ties everything together: run() puts it into window.__case, api() adds it
    // to each address as "case=", and stages() and requestsOfCase() search for it. It is the
    // googletest parameter name too, so it may hold only letters, digits and underscores. No name
    // should be the beginning of another, because the search is for a part of the address.
    const char* name;
    const char* script;   // an expression giving a promise
    // A promise that fails is given as {"failed": name of the error}, as outcome() makes it, for
    // example AbortError or TypeError.
    json expected;        // what the promise gives
    // Compared in order and in full. An empty list means that the host must not hear of the
    // request at all, as with a synchronous XMLHttpRequest or a POST.
    std::vector<std::string> stages;  // what the host hears of the request
    // Not checked for an abort right after send(), where it is a matter of timing whether the
    // request still reaches the server.
    int requests;         // requests the server receives (-1: not checked)
    // False where the outcome comes from the host's time limit or its stored body, which a page
    // without the hooks does not have.
    bool asWithoutHook;   // the same outcome in a page without the hooks
};

// Googletest finds this by its name and the argument's type. It prints the row's name in a failure
// in place of the bytes of the struct.
void PrintTo(const HookCase& row, std::ostream* out) { *out << row.name; }

const json kItems = {{"status", 200}, {"body", R"({"items":[1,2]})"}};
const json kStored = {{"status", 200}, {"body", R"({"cached":true})"}};
// Must stay above kHookCases, which copies it: objects at namespace level in one file are built in
// the order in which they are written.
const json kAborted = {{"failed", "AbortError"}};

// Many rows carry "stored=1" although the stored body must not appear. They show that an abort, a
// failed integrity check, a bad argument or the page's own timeout reaches the page as it would in
// a browser and is not covered up. In the stream rows the answer takes 1500 ms under a limit of
// 500 and still arrives whole, with onResponse: the limit does not cut off an answer that is
// already arriving. Event names without "!" also assert that the events were ProgressEvents.
const HookCase kHookCases[] = {
    {"fetch_abort_before",
     "(function () { var c = new AbortController(); c.abort();"
     " return fetch(api('/v1/items?stored=1'), {method: 'GET', signal: c.signal}).then(read); })()",
     kAborted, {}, 0, true},
    {"fetch_abort_during",
     "(function () { var c = new AbortController(); setTimeout(function () { c.abort(); }, 300);"
     " return fetch(api('/v1/slow?ms=1500&stored=1'), {method: 'GET', signal: c.signal}).then(read); })()",
     kAborted, {"onRequest"}, 1, true},
    {"fetch_abort_inside_a_request",
     "(function () { var c = new AbortController(); setTimeout(function () { c.abort(); }, 300);"
     " return fetch(new Request(api('/v1/slow?ms=1500&stored=1'), {signal: c.signal})).then(read); })()",
     kAborted, {"onRequest"}, 1, true},
    {"fetch_abort_while_the_page_reads",
     "(function () { var c = new AbortController();"
     " return fetch(api('/v1/stream?ms=1500&stored=1'), {method: 'GET', signal: c.signal}).then(function (r) {"
     " setTimeout(function () { c.abort(); }, 300); return read(r); }); })()",
     kAborted, {"onRequest", "onResponse"}, 1, true},
    {"fetch_stream_longer_than_the_limit",
     "fetch(api('/v1/stream?ms=1500&limit=500&stored=1'), {method: 'GET'}).then(read)",
     {{"status", 200}, {"body", "[0,0,0,0,0,0,0,0,0,0]"}}, {"onRequest", "onResponse"}, 1, true},
    {"fetch_integrity_checked_by_the_engine",
     "fetch(api('/v1/items?stored=1'), {method: 'GET',"
     " integrity: 'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='}).then(read)",
     {{"failed", "TypeError"}}, {}, 1, true},
    {"fetch_text_answer",
     "fetch(api('/v1/text?stored=1'), {method: 'GET'}).then(read)",
     {{"status", 200}, {"body", "plain words"}}, {"onRequest", "onResponse"}, 1, true},
    {"fetch_post_through_a_request",
     "fetch(new Request(api('/v1/items')), {method: 'POST', body: 'x'}).then(read)",
     {{"status", 200}, {"body", R"({"posted":true})"}}, {}, 1, true},
    {"fetch_get_with_a_body",
     "fetch(api('/v1/items?stored=1'), {method: 'GET', body: 'x'}).then(read)",
     {{"failed", "TypeError"}}, {}, 0, true},
    {"fetch_error_page_with_nothing_stored",
     "fetch(api('/v1/gateway'), {method: 'GET'}).then(read)",
     {{"status", 502}, {"body", "<html>Bad gateway</html>"}}, {"onRequest", "onError"}, 1, true},
    {"fetch_stored_answer_keeps_the_address",
     "fetch(api('/v1/slow?ms=1500&limit=300&stored=1'), {method: 'GET'}).then(function (r) {"
     " return read(r).then(function (v) { v.sameUrl = r.url === api('/v1/slow?ms=1500&limit=300&stored=1'); return v; }); })",
     {{"status", 200}, {"body", R"({"cached":true})"}, {"sameUrl", true}}, {"onRequest", "onError"}, 1, false},
    {"xhr_reused",
     "new Promise(function (resolve) { var x = new XMLHttpRequest(); var seen = [];"
     " x.onloadend = function () { seen.push(x.status + ' ' + x.responseText);"
     " if (seen.length === 2) resolve(seen); else { x.open('GET', api('/v1/items?n=2')); x.send(); } };"
     " x.open('GET', api('/v1/items?n=1')); x.send(); })",
          // The first answer is reported after the page's own listeners, which reopened the object.
     {R"(200 {"items":[1,2]})", R"(200 {"items":[1,2]})"}, {"onRequest", "onRequest", "onResponse", "onResponse"}, 2, true},
    {"xhr_synchronous",
     "xhrLog(api('/v1/items?stored=1'), {sync: true})",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "load", "loadend"}}, {"status", 200}, {"body", R"({"items":[1,2]})"},
      {"readyState", 4}, {"timeout", 0}},
     {}, 1, true},
    {"xhr_stream_longer_than_the_limit",
     "xhrLog(api('/v1/stream?ms=1500&limit=500&stored=1')).then(function (r) {"
     " return {status: r.status, body: r.body, end: r.events.slice(-2)}; })",
     {{"status", 200}, {"body", "[0,0,0,0,0,0,0,0,0,0]"}, {"end", {"load", "loadend"}}}, {"onRequest", "onResponse"}, 1,
     true},
    {"xhr_header_set_twice",
     "xhrLog(api('/v1/echo'), {headers: [['x-test', 'a'], ['x-test', 'b']]}).then(function (r) { return JSON.parse(r.body); })",
     {{"method", "GET"}, {"x-test", "a, b"}}, {"onRequest", "onResponse"}, 1, true},
    {"xhr_abort_right_after_send",
     "xhrLog(api('/v1/slow?ms=500&stored=1'), {abort: true})",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "abort", "loadend"}}, {"status", 0}, {"body", ""}, {"readyState", 0},
      {"timeout", 0}},
     {"onRequest"}, -1, true},
    {"xhr_page_timeout_shorter_than_the_hosts",
     "xhrLog(api('/v1/slow?ms=1500'), {timeout: 300})",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "timeout", "loadend"}}, {"status", 0}, {"body", ""}, {"readyState", 4},
      {"timeout", 300}},
     {"onRequest"}, 1, true},
    // The page's own limit is not a failure the store mends, as in a browser.
    {"xhr_page_timeout_with_an_answer_stored",
     "xhrLog(api('/v1/slow?ms=1500&stored=1'), {timeout: 300})",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "timeout", "loadend"}}, {"status", 0}, {"body", ""}, {"readyState", 4},
      {"timeout", 300}},
     {"onRequest"}, 1, true},
    // The host's limit, shorter than the page's, is: the stored answer comes.
    {"xhr_host_limit_shorter_than_the_pages",
     "xhrLog(api('/v1/slow?ms=1500&limit=300&stored=1'), {timeout: 1000})",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "load", "loadend"}}, {"status", 200}, {"body", R"({"cached":true})"},
      {"readyState", 4}, {"timeout", 1000}},
     {"onRequest", "onError"}, 1, false},
    {"xhr_host_limit_with_nothing_stored",
     "xhrLog(api('/v1/slow?ms=1500&limit=300'))",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "timeout", "loadend"}}, {"status", 0}, {"body", ""}, {"readyState", 4},
      {"timeout", 0}},
     {"onRequest", "onError"}, 1, false},
    {"xhr_stored_answer",
     "xhrLog(api('/v1/slow?ms=1500&limit=300&stored=1'))",
     {{"events", {"readystatechange1", "opened1", "readystatechange4", "load", "loadend"}}, {"status", 200}, {"body", R"({"cached":true})"},
      {"readyState", 4}, {"timeout", 0}},
     {"onRequest", "onError"}, 1, false},
};

class HookTableTest : public PageScriptsTest, public testing::WithParamInterface<HookCase> {
protected:
    void SetUp() override {
        PageScriptsTest::SetUp();
        // Reads the host's behaviour from the address, so a row can be set up by its script alone.
        // "limit=300" gives a limit of 300 ms, and no limit gives 8000, far above the 1500 ms of
        // the slowest route in the table. Rows without a limit therefore never fail by the host's
        // time.
        host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
            const QUrlQuery query(QUrl(request.url).query());
            if (request.type == u"onRequest")
                return WebViewInterceptResponse{std::nullopt, std::nullopt,
                                                query.hasQueryItem(QStringLiteral("limit"))
                                                    ? query.queryItemValue(QStringLiteral("limit")).toInt()
                                                    : 8000};
            if (request.type == u"onError" && query.queryItemValue(QStringLiteral("stored")) == u"1")
                return WebViewInterceptResponse{json(R"({"cached":true})"), QStringLiteral("application/json"),
                                                std::nullopt};
            return std::nullopt;
        };
    }

    std::optional<json> run(MainView& view) {
        // The comma expression sets the case before the script is evaluated, which matters because
        // api() reads it while building the address. Passing both texts to one arg() call replaces
        // the markers in a single pass, so a percent sign in a script would not be taken for a
        // marker.
        view.eval(QStringLiteral("window.__case = '%1', keep('__c', outcome(%2))")
                      .arg(QLatin1String(GetParam().name), QString::fromUtf8(GetParam().script)));
        return view.waitForValue(QStringLiteral("window.__c"), 15s);
    }

    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        const QString tag = QStringLiteral("case=%1").arg(QLatin1String(GetParam().name));
        for (const auto& request : host.intercepts)
            if (request.url.contains(tag)) out.push_back(request.type.value_or(QString()).toStdString());
        return out;
    }

    int requestsOfCase() const {
        int count = 0;
        // Looks in the full target, since the tag is in the query. Preflights are skipped: the row
        // that sets x-test on a request to the API host causes one besides its single GET.
        for (const auto& request : server->requests())
            count += request.method != "OPTIONS" && request.target.find(std::string("case=") + GetParam().name) != std::string::npos;
        return count;
    }
};

TEST_P(HookTableTest, BehavesAsInABrowser) {
    const HookCase& row = GetParam();
    auto hooked = open("/page");
    ASSERT_TRUE(hooked);
    EXPECT_EQ(run(*hooked), row.expected);
    // The result of the wait is not used, because the check after it prints the stages that did
    // arrive. Stages and requests are checked before the plain page opens: it runs the same script
    // with the same tag, and its requests would be counted too.
    waitUntil([&] { return stages() == row.stages; }, 2s);
    EXPECT_EQ(stages(), row.stages);
    if (row.requests >= 0) EXPECT_EQ(requestsOfCase(), row.requests);
    // The two values must be joined for the host as well as for the server, "a" and "b" into "a,
    // b" as the standard has it for a repeated setRequestHeader.
    if (std::string(row.name) == "xhr_header_set_twice") {
        ASSERT_FALSE(host.intercepts.empty());
        EXPECT_EQ(host.intercepts[0].requestHeaders, json({{"x-test", "a, b"}}));
    }
    if (row.asWithoutHook) {
        // The same server and page under a host that gets no hooks. It holds the expected value
        // against the real engine, so a row cannot assert something that only the hooks do.
        auto plain = open("/page", "accounts.google.test");
        ASSERT_TRUE(plain);
        EXPECT_EQ(run(*plain), row.expected) << "without the hooks";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, HookTableTest, testing::ValuesIn(kHookCases),
                         [](const testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

TEST_F(PageScriptsTest, LocalStorageThroughTheController) {
    auto view = open("/page");
    ASSERT_TRUE(view);
    // Values are passed as text: the token keeps its quotation marks, and the text "null" comes
    // back as a QString without content.
    const auto written = QCoro::waitFor(host.controller->setLocalStorages(
        {{QStringLiteral("passport_api_token"), QStringLiteral("\"tok,42\"")}, {QStringLiteral("b"), QStringLiteral("null")}}));
    ASSERT_TRUE(written);
    EXPECT_THAT(*written, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("passport_api_token"),
                                                                  QStringLiteral("\"tok,42\"")},
                                      WebViewHookLocalStorageItem{QStringLiteral("b"), QString()}));
    // Asked in another order than written, with one key that was never set. The answer follows the
    // order of the question and has an entry for the missing key too, equal to the one for the
    // "null" value.
    const auto read = QCoro::waitFor(
        host.controller->getLocalStorages({QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("passport_api_token")}));
    ASSERT_TRUE(read);
    EXPECT_THAT(*read, ElementsAre(WebViewHookLocalStorageItem{QStringLiteral("b"), QString()},
                                   WebViewHookLocalStorageItem{QStringLiteral("missing"), QString()},
                                   WebViewHookLocalStorageItem{QStringLiteral("passport_api_token"),
                                                               QStringLiteral("\"tok,42\"")}));
    // With echo off the function gives no value back, so the write has to be checked by reading.
    // It runs in the host's script world while the next line reads from the page's: the two have
    // separate globals but share the origin's localStorage.
    EXPECT_EQ(view->eval(QStringLiteral("flutterSetLocalStorages({items: [{key: 'c', value: 'x'}], echo: false})"),
                         ScriptWorld::host),
              std::nullopt);
    EXPECT_EQ(view->eval(QStringLiteral("localStorage.getItem('c')")), json("x"));
}

TEST_F(PageScriptsTest, PrintEntryRemovedFromAFourEntryMenuOnly) {
    auto four = open("/menu4");
    ASSERT_TRUE(four);
    // Gives null until exactly three entries are left, so the wait goes on until the removal has
    // happened. The texts then show that the fourth entry went and the first three kept their
    // order.
    EXPECT_EQ(four->waitForValue(QStringLiteral(
                  "document.querySelectorAll('.menus .menus-list .menuItem.file li').length === 3 ? "
                  "Array.from(document.querySelectorAll('li')).map(function (e) { return e.textContent; }) : null"),
                  3s),
              json({"entry 1", "entry 2", "entry 3"}));
    auto five = open("/menu5");
    ASSERT_TRUE(five);
    // The condition is never true, so this simply lets 1200 ms pass. That nothing is removed can
    // only be checked after the script has had time to act.
    waitUntil([] { return false; }, 1200ms);
    EXPECT_EQ(five->eval(QStringLiteral("document.querySelectorAll('.menuItem.file li').length")), json(5));
}

// The notice is the host's own: the page's replacement of alert() does not
// catch it, though the page hears the event.
TEST_F(PageScriptsTest, MicrophoneDenialShowsTheHostsNotice) {
    // Set before the denial is written, as this is the text that the message box is expected to
    // show.
    host.microphoneNotice = QStringLiteral("Allow the microphone in Settings");
    MessageBoxes alerts;
    auto view = open("/page");
    ASSERT_TRUE(view);
    // Written by a script of the service's, as its page does.
    view->eval(QStringLiteral("(function () { var s = document.createElement('script');"
                              " s.src = '/js/deny.js'; document.head.appendChild(s); })()"));
    EXPECT_TRUE(waitUntil([&] { return !host.privacyKinds.empty(); }));
    EXPECT_THAT(alerts.texts, ElementsAre(QStringLiteral("Allow the microphone in Settings")));
    EXPECT_THAT(host.privacyKinds, ElementsAre(QStringLiteral("Privacy_Microphone")));
    // The event comes from the listener in kPage. An empty __alerts next to it shows that the
    // notice did not go through the page's alert().
    EXPECT_EQ(view->eval(QStringLiteral("window.__events")), json({"denied"}));
    EXPECT_EQ(view->eval(QStringLiteral("window.__alerts")), json::array());

    // Called directly and without a text, the function shows its built-in sentence instead of
    // microphoneNotice. The recorder keeps adding to its list, so the first notice is still in
    // front.
    EXPECT_EQ(view->eval(QStringLiteral("flutterMicrophonePermissionDeniedNotification()"), ScriptWorld::host), json(true));
    EXPECT_THAT(alerts.texts, ElementsAre(QStringLiteral("Allow the microphone in Settings"),
                                          QStringLiteral("You need to allow microphone permission to use this feature.")));
}

// A page that is not the service's (a provider's, shown for a sign-in)
// makes the program show nothing.
TEST_F(PageScriptsTest, AForeignPagesMicrophoneDenialShowsNothing) {
    host.microphoneNotice = QStringLiteral("Allow the microphone in Settings");
    MessageBoxes alerts;
    auto view = open("/page", "accounts.google.test");
    ASSERT_TRUE(view);
    view->eval(QStringLiteral(
        "console.error('NotAllowedError: notallowederror: Permission denied, possibly because the user denied permission')"));
    // Time for a notice to appear if one were coming. Checked at once, the empty lists would prove
    // nothing.
    waitUntil([] { return false; }, 800ms);
    EXPECT_THAT(alerts.texts, IsEmpty());
    EXPECT_THAT(host.privacyKinds, IsEmpty());
    EXPECT_EQ(view->eval(QStringLiteral("window.__events")), json::array());
}

// Another site's frame inside a service page writes its own console: the
// program says nothing for it.
TEST_F(PageScriptsTest, AForeignFramesMicrophoneDenialInAServicePageShowsNothing) {
    host.microphoneNotice = QStringLiteral("Allow the microphone in Settings");
    MessageBoxes alerts;
    auto view = open("/framed");
    ASSERT_TRUE(view);
    // Makes sure that the frame has loaded and written its denial. If the frame failed to load,
    // the empty lists below would pass for the wrong reason.
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__framed")), json(true));
    waitUntil([] { return false; }, 800ms);
    EXPECT_THAT(alerts.texts, IsEmpty());
    EXPECT_THAT(host.privacyKinds, IsEmpty());
    EXPECT_EQ(view->eval(QStringLiteral("window.__events")), json::array());
}

// The page's alert, confirm and prompt are the program's to show: it hears
// what kind, from which origin, and the page hears the answer.
class RecordedPageDialogs : public PageDialogs {
public:
    // Stands in for the program's dialogs in two ways. With no waitForCloser it returns the
    // prepared answer at once. With one it stays open in an event loop of its own until the closer
    // forces an answer. The question is recorded before either, so `asked` also counts one that
    // was never answered by hand.
    Answer run(const PageDialog& dialog, PageDialogCloser& closer) override {
        asked.push_back(dialog);
        if (!waitForCloser) return answer;
        // Left open until the closer ends it, as a person would leave it.
        QEventLoop loop;
        std::optional<bool> forced;
        // The loop is the receiver, so the connection ends with it and the lambda cannot run after
        // the locals it refers to are gone.
        QObject::connect(&closer, &PageDialogCloser::answerNow, &loop, [&](bool accepted) {
            forced = accepted;
            loop.quit();
        });
        // Queued so that it runs once exec() is under way. Called directly, it could force the
        // answer first, and a quit() before exec() does not end the loop.
        QTimer::singleShot(0, waitForCloser);
        loop.exec();
        // The text and the fallback are the opposite of a refusal on purpose. The test expects a
        // decline, so an answer taken from anywhere but the closer would show.
        return {forced.value_or(true), QStringLiteral("not this")};
    }

    std::vector<PageDialog> asked;
    Answer answer{true, QStringLiteral("typed")};
    // What happens while the dialog is open; when it is empty the dialog answers straight away.
    std::function<void()> waitForCloser;
};

TEST_F(PageScriptsTest, ThePagesQuestionsGoToTheProgramsDialogs) {
    RecordedPageDialogs dialogs;
    // Declared after the dialogs and before the view, so it is undone while the dialogs still
    // exist, and the view is gone before either.
    PageDialogs::Registration inPlace(dialogs);
    auto view = open("/ask");
    ASSERT_TRUE(view);
    // The elements are evaluated from left to right, which fixes the order in `asked`. alert()
    // returns undefined, and that becomes null in the JSON array.
    EXPECT_EQ(view->eval(QStringLiteral("[confirm('Delete the map?'), prompt('Name?', 'map'), alert('Saved')]")),
              json({true, "typed", nullptr}));
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[0].kind, PageDialog::Kind::confirm);
    EXPECT_EQ(dialogs.asked[0].message, QStringLiteral("Delete the map?"));
    EXPECT_EQ(dialogs.asked[1].kind, PageDialog::Kind::prompt);
    EXPECT_EQ(dialogs.asked[1].defaultText, QStringLiteral("map"));
    EXPECT_EQ(dialogs.asked[2].kind, PageDialog::Kind::alert);
    for (const PageDialog& asked : dialogs.asked) {
        EXPECT_EQ(asked.origin.host(), QStringLiteral("app.lumora.test"));
        EXPECT_EQ(asked.parent, view->widget()->window());
    }
    // Declined, confirm() gives false and prompt() gives null, which a page can tell from an empty
    // text that was accepted.
    dialogs.answer = {false, QString()};
    EXPECT_EQ(view->eval(QStringLiteral("[confirm('Again?'), prompt('Name?')]")), json({false, nullptr}));
}

// Once nobody is there to answer (the program ends on a signal), an open
// question of the page ends declined and no new one is shown.
TEST_F(PageScriptsTest, AQuestionOpenWhenNobodyAnswersAnyMoreIsDeclined) {
    RecordedPageDialogs dialogs;
    PageDialogs::Registration inPlace(dialogs);
    auto view = open("/ask");
    ASSERT_TRUE(view);
    // A QPointer turns null if the page is destroyed, so the queued call below has something to
    // check before it uses the page.
    QPointer<WebEnginePage> page = view->widget()->webPage();
    dialogs.waitForCloser = [page] {
        if (page) page->stopAsking();
    };
    // The script is blocked inside confirm() while run() waits in its loop. stopAsking() reaches
    // the closer, the loop ends, and the page gets false.
    EXPECT_EQ(view->eval(QStringLiteral("confirm('Delete the map?')")), json(false));
    EXPECT_EQ(view->eval(QStringLiteral("[confirm('Again?'), prompt('Name?')]")), json({false, nullptr}));
    // The second confirm() and the prompt() were declined without reaching run(), so the list
    // still holds just the first question.
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(PageScriptsTest, ThePagesOwnAjaxHookGetsTheStub) {
    auto view = open("/stub");
    ASSERT_TRUE(view);
    // The "|| null" turns "not found yet" into null, so the wait continues until the stub has
    // written its warning. The warning is caught by the wrapper that kPage puts around
    // console.warn.
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__warns.indexOf('ajaxhook blocked') >= 0 || null")), json(true));
    EXPECT_EQ(view->eval(QStringLiteral("window.__served === true")), json(false));
    // The script was replaced before a request left the engine, and not merely prevented from
    // running after it had been fetched.
    EXPECT_EQ(requestsTo("/js/ajaxhook.ade23bc2.js"), 0u);
}

TEST_F(PageScriptsTest, AHostOutsideTheServiceGetsNoHooksAndIsRefused) {
    auto view = open("/page", "accounts.google.test");
    ASSERT_TRUE(view);
    // A built-in function prints as "[native code]" and a replaced one prints its source, so this
    // shows that fetch and XMLHttpRequest are the engine's own. The bridge function does exist on
    // such a page, which is why the call below is worth checking.
    EXPECT_EQ(view->eval(QStringLiteral(
                  "[fetch.toString().indexOf('[native code]') > 0, XMLHttpRequest.toString().indexOf('[native code]') > 0,"
                  " typeof flutterGetLocalStorages, typeof lumoraBridge.callHandler]")),
              json({true, true, "undefined", "function"}));
    // A complete report of the kind the hooks send, made by the page itself. The host's side must
    // not record it, so the page gets null. The result {"value": null} differs from the bare null
    // that keep() starts with, so the wait ends only when the call has really been answered.
    view->eval(QStringLiteral(
        "keep('__r', settle(lumoraBridge.callHandler('flutterInterceptRequest', {type: 'onResponse', method: 'GET',"
        " url: 'https://gw.lumora-api.test/v1/me', headers: {request: {}, response: {'content-type': 'application/json'}},"
        " status: 200, response: '{}'})))"));
    EXPECT_EQ(view->waitForValue(QStringLiteral("window.__r")), json({{"value", nullptr}}));
    EXPECT_THAT(host.intercepts, IsEmpty());
}
}  // namespace
