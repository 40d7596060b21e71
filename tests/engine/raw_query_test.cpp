// API requests whose query holds what pages really write (a JSON filter, a
// raw space, "|"), through the hooked fetch and XMLHttpRequest of a page in
// the real engine, with the offline cache's policy and a real store.
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/async.h"
#include "offline_cache/http_cache_helper.h"
#include "core/web_addresses.h"
#include "offline_cache/cache_policy.h"
#include "support/engine_harness.h"
#include "support/https_server.h"
#include "support/log_capture.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::UnorderedElementsAre;

namespace {
// settle() turns success and failure alike into a value, {"body": ...} or {"failed": ...}, so
// Promise.all waits for both requests and an error shows up in the comparison instead of as a
// timeout. keep() sets its variable to null before the result comes, so a second run can't read
// the first one's result.
const char* kPage = R"(<!doctype html><html><head><title>Lumora queries</title><script>
function settle(promise) {
  return promise.then(function (body) { return { body: body }; },
                      function (error) { return { failed: String(error && error.message || error) }; });
}
function fetchText(url) {
  return settle(fetch(url, { method: 'GET' }).then(function (r) { return r.text(); }));
}
function xhrText(url) {
  return settle(new Promise(function (resolve, reject) {
    var request = new XMLHttpRequest();
    request.open('GET', url);
    request.onload = function () { resolve(request.responseText); };
    request.onerror = function () { reject(new Error('error')); };
    request.ontimeout = function () { reject(new Error('timeout')); };
    request.send();
  }));
}
function keep(name, promise) { window[name] = null; promise.then(function (v) { window[name] = v; }); }
</script></head><body></body></html>)";

// Single quotes around it in the page's script; the double quotes stay raw.
const QString kQuery = QStringLiteral(R"(?f={"k":[1,2]}&q=a b|c)");

// One local HTTPS server plays both the page's host and the API's, the store lives in a temporary
// directory, and `host` records each stage the hooked requests report while the cache policy
// answers it. A test loads the page, calls runBoth() and compares the bodies, the stages and the
// store.
class RawQueryTest : public testing::Test {
protected:
    void SetUp() override {
        if (!TestHttpsServer::available()) GTEST_SKIP() << "needs scripts/sim-env (LUMORA_SIM_CERT is unset)";
        // The store is shared by the whole process, so one left open by an earlier test is closed
        // before init() opens this test's empty directory.
        HttpCacheHelper::close();
        Async::waitFor(HttpCacheHelper::init(dir.path()));
        server = std::make_unique<TestHttpsServer>();
        server->routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPage, "text/html");
        });
        for (const char* name : {"fetch", "xhr"}) {
            server->routes().Get(std::string("/v1/") + name, [name](const httplib::Request&, httplib::Response& res) {
                // The page and the API are different origins; without this header the browser
                // would keep the answer from the page's script.
                res.set_header("Access-Control-Allow-Origin", "https://app.lumora.test");
                res.set_content(json({{"from", name}}).dump(), "application/json");
            });
        }
        server->start();
        host.policy = [](const WebViewInterceptRequest& request) { return CachePolicy::onWebViewInterceptRequest(request); };
    }
    // Closes the store while its directory still exists, since the members are destroyed only
    // after this. It also runs when SetUp skipped, so close() has to bear a call with nothing
    // opened by this test.
    void TearDown() override { HttpCacheHelper::close(); }

    static QString address(const char* name) {
        return QStringLiteral("https://gw.lumora-api.test/v1/") + QLatin1String(name) + kQuery;
    }
    // Both requests at once; their results in order.
    std::optional<json> runBoth(MainView& view) {
        // Promise.all keeps the order of its list, whichever request ends first: fetch, then
        // XMLHttpRequest. The arg() with two values fills both places in one pass, so nothing in
        // the first address is taken for a marker.
        view.eval(QStringLiteral("keep('__r', Promise.all([fetchText('%1'), xhrText('%2')]))")
                      .arg(address("fetch"), address("xhr")));
        return view.waitForValue(QStringLiteral("window.__r"), 15s);
    }
    // Gives texts such as "fetch:onRequest"; XMLHttpRequest goes by "ajax". The two requests
    // overlap, so the tests compare the stages without regard to order.
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        for (const auto& request : host.intercepts)
            out.push_back(request.initiator->toStdString() + ":" + request.type->toStdString());
        return out;
    }

    QTemporaryDir dir;
    LogCapture log;
    HostRecorder host;
    std::unique_ptr<TestHttpsServer> server;
};

TEST_F(RawQueryTest, HookedRequestsReachTheApiAreStoredAndAnsweredWhenItIsGone) {
    MainView view(host, QStringLiteral("https://app.lumora.test/page"));
    ASSERT_TRUE(view.loaded());
    ASSERT_EQ(view.eval(QStringLiteral("document.title")), json("Lumora queries"));

    const json answered = json::array({{{"body", R"({"from":"fetch"})"}}, {{"body", R"({"from":"xhr"})"}}});
    EXPECT_EQ(runBoth(view), answered);
    for (const char* path : {"/v1/fetch", "/v1/xhr"}) {
        // Without this flag a request that never arrived would pass, as the checks in the loop
        // would not run.
        bool seen = false;
        for (const auto& request : server->requests()) {
            if (request.path != path) continue;
            seen = true;
            const httplib::Request parsed = [&] {
                httplib::Request r;
                // Parses the target as it was sent, so the values count and not how the page's
                // request was escaped: f has to come out as {"k":[1,2]} and q as "a b|c".
                httplib::detail::parse_query_text(request.target.substr(request.target.find('?') + 1), r.params);
                return r;
            }();
            EXPECT_EQ(parsed.get_param_value("f"), R"({"k":[1,2]})") << request.target;
            EXPECT_EQ(parsed.get_param_value("q"), "a b|c") << request.target;
        }
        EXPECT_TRUE(seen) << path;
    }
    // The host answered every stage: nothing failed before it left.
    ASSERT_TRUE(waitUntil([&] { return host.intercepts.size() >= 4; }));
    EXPECT_THAT(stages(), UnorderedElementsAre("fetch:onRequest", "fetch:onResponse", "ajax:onRequest", "ajax:onResponse"));
    for (const char* name : {"fetch", "xhr"}) {
        const QString key = WebAddresses::normalizeUrl(address(name));
        // The page can have its answer before the store has it, so this polls. The server may stop
        // only after both entries are there, or the second round would have nothing to fall back
        // on.
        ASSERT_TRUE(waitUntil([&] { return HttpCacheHelper::get(HttpCacheModel("GET", key, 0)).has_value(); }))
            << key.toStdString();
    }

    // From here the same bodies can come only from the store: each request ends in onError instead
    // of onResponse, and the page must not notice. The recorded stages are cleared so that only
    // the second round is compared.
    server->stop();
    host.intercepts.clear();
    EXPECT_EQ(runBoth(view), answered);
    EXPECT_THAT(stages(), UnorderedElementsAre("fetch:onRequest", "fetch:onError", "ajax:onRequest", "ajax:onError"));
}

// Whatever goes wrong on the host's side of "onRequest", the page's request
// still goes out, with the default time limit.
TEST_F(RawQueryTest, AFailingHostAnswerDoesNotFailThePagesRequest) {
    // Takes the place of the cache policy from SetUp, so the store plays no part and the bodies
    // expected below come from the server.
    host.policy = [](const WebViewInterceptRequest& request) -> std::optional<WebViewInterceptResponse> {
        if (request.type == u"onRequest") throw std::runtime_error("the host cannot answer");
        return std::nullopt;
    };
    MainView view(host, QStringLiteral("https://app.lumora.test/page"));
    ASSERT_TRUE(view.loaded());
    EXPECT_EQ(runBoth(view), json::array({{{"body", R"({"from":"fetch"})"}}, {{"body", R"({"from":"xhr"})"}}}));
}
}  // namespace
