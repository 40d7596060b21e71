// The offline cache's policy for the page's API requests, with a real store.
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/async.h"
#include "core/provisioning.h"
#include "offline_cache/cache_policy.h"
#include "offline_cache/http_cache_helper.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"

namespace {
using Json = nlohmann::ordered_json;

const char* const kApi = "https://lumora-api.test/app/lumora/v3/maps?page=1";

// A request as the page reports it, with "type" naming the stage. Without an authorization the
// header is left out altogether, which is how the tests make an anonymous request.
Json record(const char* type, const std::string& url, const char* method = "GET",
            const char* authorization = nullptr) {
    Json json{{"initiator", "fetch"}, {"type", type}, {"method", method}, {"url", url},
              {"headers", {{"request", Json::object()}}}};
    if (authorization) json["headers"]["request"]["authorization"] = authorization;
    return json;
}

// Adds the answer's part to a request record. The status is a Json value, not an int, so that rows
// can also pass "200" as text or 200.0; a null contentType leaves the header out.
Json response(const std::string& url, Json body, const char* contentType = "application/json",
              Json status = 200, const char* method = "GET", const char* authorization = nullptr) {
    Json json = record("onResponse", url, method, authorization);
    json["headers"]["response"] = Json::object();
    if (contentType) json["headers"]["response"]["content-type"] = contentType;
    json["status"] = std::move(status);
    json["response"] = std::move(body);
    return json;
}

// Gives each test an empty store in its own folder and sends page records through the policy. A
// typical test reports a response and then a failure of the same request, and looks at what the
// second call answers.
class InterceptPolicy : public testing::Test {
protected:
    void SetUp() override {
        // The store belongs to the process, not to this object, so one left open earlier is closed
        // before init opens the new folder.
        HttpCacheHelper::close();
        Async::waitFor(HttpCacheHelper::init(dir.path()));
    }
    // Runs before the members are destroyed, so the database is closed before the temporary folder
    // is deleted.
    void TearDown() override { HttpCacheHelper::close(); }

    // The JSON the page would receive: an object, or null for no answer.
    Json call(const Json& record) {
        const auto answer = CachePolicy::onWebViewInterceptRequest(WebViewInterceptRequest::fromJson(record));
        return answer ? answer->toJson() : Json();
    }

    QTemporaryDir dir;
    LogCapture log;
};

// ---- time limits ----

struct TimeoutCase {
    const char* name;
    QString url;  // %1 and %2: the two service domains
    qint64 timeout;
};

class RequestTimeout : public InterceptPolicy, public testing::WithParamInterface<TimeoutCase> {};

TEST_P(RequestTimeout, FirstMatchingRowDecides) {
    // The domains are filled in here because the table of rows is built before the tests run, when
    // the provisioning may not be ready.
    const QStringList domains = Provisioning::texts("/serviceDomains");
    ASSERT_EQ(domains.size(), 2);
    const QString url = QString(GetParam().url).replace("%1", domains[0]).replace("%2", domains[1]);
    const Json answer = call(record("onRequest", url.toStdString()));
    // Comparing the whole text also proves that the answer to a request holds nothing but the
    // timeout.
    EXPECT_EQ(answer.dump(), Json({{"timeout", GetParam().timeout}}).dump());
    // Asking for a time limit must not leave a record in the store.
    EXPECT_FALSE(HttpCacheHelper::get(HttpCacheModel("GET", url, 0)).has_value());
}

// Overlaps show the order. A .txt address with a query gets 25000 even under captchas on a service
// domain; captchas on that domain get 15000, not its 2000; the domain alone, or a host below it,
// gets 2000; the rest get 8000. Upper-case spellings, and .txt without a query, fall through to
// 8000.
INSTANTIATE_TEST_SUITE_P(
    Rows, RequestTimeout,
    testing::Values(
        TimeoutCase{"TextFileAndCaptcha", "https://%1/base/passport/v2/captchas/a.txt?x=1", 25000},
        TimeoutCase{"TextFile", "https://lumora-api.test/static/words.txt?v=2", 25000},
        TimeoutCase{"TextFileWithoutQuery", "https://lumora-api.test/static/words.txt", 8000},
        TimeoutCase{"TextFileUpperCase", "https://lumora-api.test/static/words.TXT?v=2", 8000},
        TimeoutCase{"Captcha", "https://%1/base/passport/v2/captchas?t=1", 15000},
        TimeoutCase{"CaptchaUpperCase", "https://lumora-api.test/base/passport/v2/CAPTCHAS", 8000},
        TimeoutCase{"FirstServiceDomain", "https://files.%1/x", 2000},
        TimeoutCase{"SecondServiceDomain", "https://%2/x", 2000},
        TimeoutCase{"Ordinary", "https://lumora-api.test/app/lumora/v3/maps", 8000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what is stored ----

struct StoreCase {
    const char* name;
    Json response;                // the "onResponse" record
    // Empty when the response must not have been stored, so that the failure gets no answer.
    std::optional<Json> answer;   // what a later "onError" answers
};

class StoreOnResponse : public InterceptPolicy, public testing::WithParamInterface<StoreCase> {};

TEST_P(StoreOnResponse, OnlyCacheableAnswersAreKeptForALaterFailure) {
    const Json& sent = GetParam().response;
    EXPECT_TRUE(call(sent).is_null()) << "the page keeps its real response";
    // The failure repeats the address, method and request headers of the response, so both lead to
    // the same record; only the response headers are taken out, as a failed request has none.
    Json failure = record("onError", sent["url"], sent["method"].get<std::string>().c_str());
    failure["headers"] = sent["headers"];
    failure["headers"].erase("response");
    const Json answer = call(failure);
    if (GetParam().answer) EXPECT_EQ(answer.dump(), GetParam().answer->dump());
    else EXPECT_TRUE(answer.is_null()) << answer.dump();
}

const char* const kValidJson = R"({"ok":true})";

// The body is always text here, also when the page sent an object. The key order matters, because
// answers are compared as text.
Json cachedAnswer(const char* body, const char* contentType) { return Json{{"response", body}, {"content_type", contentType}}; }

// An object body is stored as compact text with its keys in the order they came, b before a. A
// text body is kept as it is, while its content type is lower-cased: UTF-8 becomes utf-8. The form
// of the body counts too: "[1,2]" as text is kept, but a real array is not, nor is an object sent
// as text/plain.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreOnResponse,
    testing::Values(
        StoreCase{"JsonObject", response(kApi, Json::parse(R"({"b": [1, 2], "a": "x"})")),
                  cachedAnswer(R"({"b":[1,2],"a":"x"})", "application/json")},
        StoreCase{"JsonText", response(kApi, "[1,2]", "application/json; charset=UTF-8"),
                  cachedAnswer("[1,2]", "application/json; charset=utf-8")},
        StoreCase{"PlainText", response(kApi, "hello", "text/plain"), cachedAnswer("hello", "text/plain")},
        StoreCase{"PlainTextWithObjectBody", response(kApi, Json::parse(R"({"a":1})"), "text/plain"),
                  std::nullopt},
        StoreCase{"JsonArrayBody", response(kApi, Json::parse("[1]")), std::nullopt},
        StoreCase{"EmptyText", response(kApi, ""), std::nullopt},
        // Bodies that would be kept but for the one thing each row names.
        StoreCase{"NotModified", response(kApi, kValidJson, "application/json", 304), std::nullopt},
        StoreCase{"StatusAsText", response(kApi, kValidJson, "application/json", "200"), std::nullopt},
        StoreCase{"StatusAsFloat", response(kApi, kValidJson, "application/json", 200.0), std::nullopt},
        StoreCase{"LowerCaseMethod", response(kApi, kValidJson, "application/json", 200, "get"),
                  std::nullopt},
        StoreCase{"NoContentType", response(kApi, kValidJson, nullptr), std::nullopt},
        StoreCase{"ValidJsonIsKept", response(kApi, kValidJson, "application/json", 200),
                  cachedAnswer(kValidJson, "application/json")},
        StoreCase{"Html", response(kApi, "<p>", "text/html"), std::nullopt},
        StoreCase{"SignedIn",
                  response(kApi, "mine", "text/plain", 200, "GET", "Bearer abc,42,def"),
                  cachedAnswer("mine", "text/plain")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- answers after a failure ----

TEST_F(InterceptPolicy, FailureIsAnsweredFromTheCurrentUsersRecordOnly) {
    // The user is the part after the comma in the header, not the token: "Bearer another-token,42"
    // finds the record of "Bearer abc,42", while 43 and a request without the header do not.
    call(response(kApi, "user 42", "text/plain", 200, "GET", "Bearer abc,42"));
    EXPECT_TRUE(call(record("onError", kApi)).is_null()) << "anonymous";
    EXPECT_TRUE(call(record("onError", kApi, "GET", "Bearer abc,43")).is_null());
    EXPECT_EQ(call(record("onError", kApi, "GET", "Bearer another-token,42"))["response"], "user 42");
    // The whole address is compared, query included, so one more parameter makes it a different
    // request.
    EXPECT_TRUE(call(record("onError", std::string(kApi) + "&page=2", "GET", "Bearer abc,42")).is_null());
}

// The second response replaces both body and content type; keeping the old text/plain beside the
// new JSON would fail here.
TEST_F(InterceptPolicy, NewestResponseWins) {
    call(response(kApi, "first", "text/plain"));
    call(response(kApi, Json::parse(R"({"v":2})")));
    EXPECT_EQ(call(record("onError", kApi)).dump(), cachedAnswer(R"({"v":2})", "application/json").dump());
}

TEST_F(InterceptPolicy, StoredRecordWithoutContentTypeAnswersTheBodyOnly) {
    // Written straight to the store, since the policy does not keep a response without a content
    // type. The 0 is the user under which an anonymous request is looked up.
    Async::waitFor(HttpCacheHelper::put(HttpCacheModel("GET", kApi, 0, "plain body")));
    EXPECT_EQ(call(record("onError", kApi)).dump(), R"({"response":"plain body"})");
}

TEST_F(InterceptPolicy, FailedStoreWriteReachesTheUncaughtHookNotThePage) {
    std::vector<QString> uncaught;
    Async::setUncaughtErrorHook([&](std::exception_ptr error) { uncaught.push_back(Async::describe(error)); });
    // The trigger makes each insert into the table fail with a known text, which stands for a
    // write error and can be recognised in the hook.
    SqliteFile(HttpCacheHelper::databasePath(dir.path()))
        .exec("CREATE TRIGGER refuse BEFORE INSERT ON \"HttpCacheModel\" BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    EXPECT_TRUE(call(response(kApi, "x", "text/plain")).is_null());
    // Removed before the checks: a failing ASSERT_EQ returns at once and would leave a hook that
    // refers to a list that no longer exists.
    Async::setUncaughtErrorHook(nullptr);
    ASSERT_EQ(uncaught.size(), 1u);
    EXPECT_TRUE(uncaught[0].contains("disk says no")) << uncaught[0].toStdString();
    // The refused write left nothing behind, so the later failure has no answer either.
    EXPECT_TRUE(call(record("onError", kApi)).is_null());
}

// ---- log lines and records without a decision ----

TEST_F(InterceptPolicy, LogsEveryCallAtWarningLevel) {
    call(record("onRequest", kApi));
    // Neither "type" nor "initiator" is present. The call is still logged, with "null" in their
    // places, and gets no answer.
    Json bare{{"url", "https://a.test/x"}, {"method", "GET"}, {"headers", Json::object()}};
    EXPECT_TRUE(call(bare).is_null());
    const auto warnings = log.messages(LogLevel::warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], QStringLiteral("onWebViewInterceptRequest: onRequest : fetch => ") + kApi);
    EXPECT_EQ(warnings[1], QStringLiteral("onWebViewInterceptRequest: null : null => https://a.test/x"));
}

TEST_F(InterceptPolicy, NoRecordOrAnUnknownStageAnswersNothing) {
    EXPECT_FALSE(CachePolicy::onWebViewInterceptRequest(std::nullopt).has_value());
    // Checked before the calls below, which write to the same log.
    EXPECT_TRUE(log.events().empty());
    // Stage names are compared with their case, so "onrequest" is as unknown as "onSomething".
    EXPECT_TRUE(call(record("onrequest", kApi)).is_null());
    EXPECT_TRUE(call(record("onSomething", kApi)).is_null());
    Json undecodable = record("onRequest", kApi);
    // A number where text is expected makes the record undecodable: the page gets no answer and
    // one error is logged. The count of one also shows that the two unknown stages logged no
    // error.
    undecodable["method"] = 1;
    EXPECT_TRUE(call(undecodable).is_null());
    EXPECT_EQ(log.messages(LogLevel::error).size(), 1u);
}
}  // namespace
