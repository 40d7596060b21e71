// The account client against an HTTPS server on the API's .test name.
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "base/async.h"
#include "core/config.h"
#include "i18n/i18n.h"
#include "account/passport.h"
#include "support/http2_front.h"
#include "support/https_config_fixture.h"

namespace {
using json = nlohmann::ordered_json;

// The server and the recorded bodies come from the base fixture. A test calls answer() before its
// first request, because the server starts only there.
class Passport : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        // A skip in the base set-up only returns from that function, so this one still runs on and
        // has to check before init().
        if (!IsSkipped()) init();
    }

    // Every passport request answers `status`, `contentType`, `body`.
    void answer(int status, std::string body, std::string contentType = "application/json") {
        // Captured by value because the handler runs during later requests, when the arguments of
        // answer() are gone.
        auto handler = [=, this](const httplib::Request& req, httplib::Response& res) {
            bodies.add(req.body);
            res.status = status;
            res.set_content(body, contentType.c_str());
        };
        // Both routes share one handler, so a test sets one answer whichever service call it
        // makes. Routes are in place before the server starts.
        server->routes().Post("/base/passport/v2/login/state", handler);
        server->routes().Get(R"(/app/lumora/v3/user/\d+)", handler);
        server->start();
    }
};

TEST_F(Passport, LoginStateRequestIsExact) {
    answer(200, R"({"status":200,"data":null})");
    // The state holds a non-ASCII letter and a quote, so both the encoding and the escaping of the
    // body show.
    Async::waitFor(PassportService::getUserInfoByThirdPartyLoginState(QStringLiteral("st-ü\"1")));
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.host, "gw.lumora-api.test");
    // The query order is part of the check: product_id comes first and the language is entry 1 of
    // the default query.
    EXPECT_EQ(r.target, "/base/passport/v2/login/state?product_id=343&language=" +
                            PassportService::defaultQuery()[1].second.toStdString());
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    const std::string body = bodies.all().at(0);
    // The length counts UTF-8 bytes, not characters: this body has 19 characters but 20 bytes, as
    // the ü takes two.
    EXPECT_EQ(r.header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(r.header("user-agent"), Config::webviewUserAgent().toStdString());
    EXPECT_EQ(body, "{\"state\":\"st-\xC3\xBC\\\"1\"}");
}

TEST_F(Passport, LanguageOfTheQueryIsFixedAtFirstUse) {
    answer(200, "");
    const QString first = PassportService::defaultQuery()[1].second;
    // Picks a locale that surely differs from the one in the query: German if that was Japanese,
    // otherwise Japanese. Without a real change the test would prove nothing.
    I18N::updateLocale(first == u"ja" ? QStringLiteral("de") : QStringLiteral("ja"));
    Async::waitFor(PassportService::getUserInfoByThirdPartyLoginState(QStringLiteral("s")));
    // Put back before the assertions, since a failing ASSERT returns at once and would leave the
    // changed locale to later tests.
    I18N::setCurrentLocale(std::nullopt);
    ASSERT_EQ(server->requests().size(), 1u);
    const QUrlQuery query(QString::fromStdString(server->requests()[0].target).section(u'?', 1));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("language")), first);
}

struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    const char* contentType;
    // Three meanings: nullptr expects success, "" accepts an exception with whatever text, and
    // other text must match what() exactly.
    const char* error;  // nullptr: succeeds
    bool user;          // a user record results
};

class PassportAnswers : public Passport, public testing::WithParamInterface<AnswerCase> {};

TEST_P(PassportAnswers, LoginState) {
    const auto& c = GetParam();
    answer(c.status, c.body, c.contentType);
    try {
        const auto user = Async::waitFor(PassportService::getUserInfoByThirdPartyLoginState(QStringLiteral("s")));
        // Reached only when nothing was thrown, so a case that expects an error fails here.
        ASSERT_EQ(c.error, nullptr) << "no error";
        ASSERT_EQ(user.has_value(), c.user);
        if (user) EXPECT_EQ(user->userId, 42);
    } catch (const std::exception& e) {
        ASSERT_NE(c.error, nullptr) << e.what();
        // An empty text stands for answers whose JSON cannot be used; there only the failure
        // counts, not its wording.
        if (*c.error) EXPECT_STREQ(e.what(), c.error);
    }
}

// The HTTP status decides success: 500 inside a 200 answer is ignored, yet the envelope's status
// must still be a number, so "200" as text fails. Null data, absent data and an empty body all
// mean no user, without an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassportAnswers,
    testing::Values(
        AnswerCase{"data_null", 200, R"({"status":200,"data":null})", "application/json", nullptr, false},
        AnswerCase{"data_absent", 200, R"({"status":200})", "application/json", nullptr, false},
        AnswerCase{"empty_body", 200, "", "application/json", nullptr, false},
        AnswerCase{"data_object", 200, R"({"status":200,"data":{"user_id":42,"api_token":"t,42"}})",
                   "application/json; charset=utf-8", nullptr, true},
        AnswerCase{"envelope_status_ignored", 200, R"({"status":500,"message":"x","data":{"user_id":42}})",
                   "application/json", nullptr, true},
        AnswerCase{"http_500", 500, R"({"status":500})", "application/json", "Internal Server Error", false},
        AnswerCase{"http_404", 404, "", "text/plain", "Not Found", false},
        AnswerCase{"status_wrong_type", 200, R"({"status":"200","data":null})", "application/json", "", false},
        AnswerCase{"data_not_object", 200, R"({"data":[1]})", "application/json", "", false},
        AnswerCase{"user_wrong_type", 200, R"({"data":{"user_id":"42"}})", "application/json", "", false},
        AnswerCase{"not_json", 200, "<html></html>", "text/html", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// HTTP/2 carries no reason phrase; the failure still reads as the status's
// standard phrase. Qt speaks HTTP/2 to a real front that offers it.
TEST_F(Passport, FailureOverHttp2CarriesTheStandardPhrase) {
    constexpr int kBackendPort = 8443;
    // Replaces the fixture's server before answer() runs, because answer() registers its routes on
    // the current server and starts it.
    server = std::make_unique<TestHttpsServer>(true, kBackendPort);
    answer(500, R"({"status":500})");
    Http2Front front(kBackendPort);
    try {
        Async::waitFor(PassportService::getUserInfoByThirdPartyLoginState(QStringLiteral("s")));
        ADD_FAILURE() << "a 500 must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Internal Server Error");
    }
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    // A Via header begins with the protocol version the proxy received, so "2 " proves that the
    // client spoke HTTP/2 to the front. Over HTTP/1.1 the phrase could have come from the status
    // line and the test would pass for the wrong reason.
    EXPECT_EQ(requests[0].header("via").substr(0, 2), "2 ") << "not HTTP/2: " << requests[0].header("via");
}

TEST_F(Passport, UserRequestCarriesIdAndBearerToken) {
    answer(200, R"({"data":{"user_id":42,"nickname":"Zoë","vip":{"level":3}}})");
    UserBasicModel basic;
    basic.userId = 42;
    // The commas belong to the token; the whole text must reach the Authorization header unsplit.
    basic.apiToken = QStringLiteral("abc,42,def");
    const auto user = Async::waitFor(PassportService::getUserInfoByApiToken(basic));
    ASSERT_TRUE(user);
    // The nested vip object and the non-ASCII nickname come back as the server sent them, with the
    // keys in the same order.
    EXPECT_EQ(user->toJsonString().toStdString(), R"({"user_id":42,"nickname":"Zoë","vip":{"level":3}})");
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/app/lumora/v3/user/42");
    EXPECT_EQ(r.target.substr(r.target.find('?')), "?product_id=343&language=" +
                                                       PassportService::defaultQuery()[1].second.toStdString());
    EXPECT_EQ(r.header("authorization"), "Bearer abc,42,def");
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("user-agent"), Config::webviewUserAgent().toStdString());
    // One request with an empty body: the GET declares a JSON content type but sends no content.
    EXPECT_EQ(bodies.all(), std::vector<std::string>{""});
}

TEST_F(Passport, UserRequestFailsWithTheStatusText) {
    answer(503, "busy", "text/plain");
    UserBasicModel basic;
    basic.userId = 1;
    basic.apiToken = QStringLiteral("t");
    // The inner catch checks the text and throws again, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                Async::waitFor(PassportService::getUserInfoByApiToken(basic));
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Service Unavailable");
                throw;
            }
        },
        std::runtime_error);
}
}  // namespace
