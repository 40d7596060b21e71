// Reading the page's interception records and writing the host's answers.
#include <gtest/gtest.h>

#include "offline_cache/webview_intercept_request.h"
#include "offline_cache/webview_intercept_response.h"
#include "support/log_capture.h"

namespace {
using Json = nlohmann::ordered_json;

std::optional<WebViewInterceptRequest> decode(const char* text) {
    return WebViewInterceptRequest::fromJson(Json::parse(text));
}

struct BadRecord {
    const char* name;
    const char* json;
};

class RejectedRecord : public testing::TestWithParam<BadRecord> {};

TEST_P(RejectedRecord, YieldsNothingAndLogsTheError) {
    LogCapture log;
    EXPECT_FALSE(decode(GetParam().json).has_value());
    const auto errors = log.messages(LogLevel::error);
    ASSERT_EQ(errors.size(), 1u);
    const QString prefix = QStringLiteral("WebViewInterceptRequest fromJson error: ");
    EXPECT_TRUE(errors[0].startsWith(prefix)) << errors[0].toStdString();
    EXPECT_GT(errors[0].size(), prefix.size()) << "the reason follows the prefix";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RejectedRecord,
    testing::Values(
        BadRecord{"UrlMissing", R"({"method":"GET","headers":{}})"},
        BadRecord{"UrlNumber", R"({"url":1,"method":"GET","headers":{}})"},
        BadRecord{"UrlNull", R"({"url":null,"method":"GET","headers":{}})"},
        BadRecord{"MethodMissing", R"({"url":"u","headers":{}})"},
        BadRecord{"MethodNumber", R"({"url":"u","method":1,"headers":{}})"},
        BadRecord{"HeadersMissing", R"({"url":"u","method":"GET"})"},
        BadRecord{"HeadersNull", R"({"url":"u","method":"GET","headers":null})"},
        BadRecord{"HeadersArray", R"({"url":"u","method":"GET","headers":[]})"},
        BadRecord{"RequestHeadersArray", R"({"url":"u","method":"GET","headers":{"request":[]}})"},
        BadRecord{"ResponseHeadersText", R"({"url":"u","method":"GET","headers":{"response":"x"}})"},
        BadRecord{"TypeNumber", R"({"url":"u","method":"GET","headers":{},"type":3})"},
        BadRecord{"InitiatorBool", R"({"url":"u","method":"GET","headers":{},"initiator":true})"},
        BadRecord{"MessageObject", R"({"url":"u","method":"GET","headers":{},"message":{}})"},
        BadRecord{"RecordArray", R"([{"url":"u","method":"GET","headers":{}}])"},
        BadRecord{"RecordText", R"("u")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebViewInterceptRequest, ReadsEveryField) {
    LogCapture log;
    const auto request = decode(R"({"initiator":"fetch","type":"onResponse","method":"GET","url":"https://a/b?c=1",
        "headers":{"request":{"authorization":"Bearer t,5"},"response":{"content-type":"text/plain"}},
        "status":200,"response":[1,2],"message":"m"})");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->type, QStringLiteral("onResponse"));
    EXPECT_EQ(request->initiator, QStringLiteral("fetch"));
    EXPECT_EQ(request->url, QStringLiteral("https://a/b?c=1"));
    EXPECT_EQ(request->method, QStringLiteral("GET"));
    EXPECT_EQ(request->message, QStringLiteral("m"));
    EXPECT_EQ(request->status, 200);
    EXPECT_EQ(request->response, Json::parse("[1,2]"));
    EXPECT_EQ(request->requestHeaders, Json::parse(R"({"authorization":"Bearer t,5"})"));
    EXPECT_EQ(request->responseHeaders, Json::parse(R"({"content-type":"text/plain"})"));
    EXPECT_TRUE(log.messages(LogLevel::error).empty());
    // The encoder writes the wire keys back.
    EXPECT_EQ(WebViewInterceptRequest::fromJson(request->toJson()), request);
}

TEST(WebViewInterceptRequest, NullOptionalValuesAreAbsent) {
    const auto request = decode(
        R"({"url":"u","method":"GET","type":null,"headers":{"request":null},"response":null,"status":null})");
    ASSERT_TRUE(request.has_value());
    EXPECT_FALSE(request->type || request->requestHeaders || request->response || request->status);
}

struct StatusCase {
    const char* name;
    const char* status;
    std::optional<qint64> expected;
};

class StatusValue : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusValue, OnlyAJsonIntegerCounts) {
    const std::string json = std::string(R"({"url":"u","method":"GET","headers":{},"status":)") + GetParam().status + "}";
    const auto request = WebViewInterceptRequest::fromJson(Json::parse(json));
    ASSERT_TRUE(request.has_value()) << "a status of another kind does not reject the record";
    EXPECT_EQ(request->status, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatusValue,
                         testing::Values(StatusCase{"Integer", "200", 200}, StatusCase{"Negative", "-1", -1},
                                         StatusCase{"Float", "200.0", std::nullopt},
                                         StatusCase{"Text", R"("200")", std::nullopt},
                                         StatusCase{"Bool", "true", std::nullopt},
                                         StatusCase{"TooLarge", "18446744073709551615", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Derived {
    const char* name;
    const char* json;
    const char* contentType;
    const char* responseText;
    bool isJson;
    bool isPlainText;
    bool cacheable;
};

class DerivedValues : public testing::TestWithParam<Derived> {};

TEST_P(DerivedValues, FollowHeadersStatusMethodAndBody) {
    const auto request = decode(GetParam().json);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->contentType(), QString::fromUtf8(GetParam().contentType));
    EXPECT_EQ(request->responseText(), QString::fromUtf8(GetParam().responseText));
    EXPECT_EQ(request->isJson(), GetParam().isJson);
    EXPECT_EQ(request->isPlainText(), GetParam().isPlainText);
    EXPECT_EQ(request->cacheable(), GetParam().cacheable);
}

#define RECORD(method, status, headers, body) \
    R"({"url":"u","method":")" method R"(","status":)" status R"(,"headers":{"response":)" headers R"(},"response":)" body "}"

INSTANTIATE_TEST_SUITE_P(
    Table, DerivedValues,
    testing::Values(
        Derived{"JsonObject", RECORD("GET", "200", R"({"content-type":"application/json"})", R"({"a":1, "b":[true, "é"]})"),
                "application/json", R"({"a":1,"b":[true,"é"]})", true, false, true},
        Derived{"JsonAsText", RECORD("GET", "200", R"({"content-type":"Application/JSON; Charset=UTF-8"})", R"("[1]")"),
                "application/json; charset=utf-8", "[1]", true, false, true},
        Derived{"ErrorPageSentAsJson",
                RECORD("GET", "200", R"({"content-type":"application/json"})", R"("<html><h1>502 Bad Gateway</h1></html>")"),
                "application/json", "<html><h1>502 Bad Gateway</h1></html>", false, false, false},
        Derived{"JsonArrayBody", RECORD("GET", "200", R"({"content-type":"application/json"})", "[1,2]"),
                "application/json", "", false, false, false},
        Derived{"JsonNumberBody", RECORD("GET", "200", R"({"content-type":"application/json"})", "5"),
                "application/json", "", false, false, false},
        Derived{"PlainText", RECORD("GET", "200", R"({"content-type":"text/plain"})", R"("hello")"),
                "text/plain", "hello", false, true, true},
        Derived{"PlainTextObjectBody", RECORD("GET", "200", R"({"content-type":"text/plain"})", R"({"a":1})"),
                "text/plain", R"({"a":1})", false, false, false},
        Derived{"OtherType", RECORD("GET", "200", R"({"content-type":"text/html"})", R"("<p>")"),
                "text/html", "<p>", false, false, false},
        Derived{"NoContentType", RECORD("GET", "200", R"({"x":"application/json"})", R"({"a":1})"),
                "", R"({"a":1})", false, false, false},
        Derived{"ContentTypeKeyNotLowerCase", RECORD("GET", "200", R"({"Content-Type":"application/json"})", R"({"a":1})"),
                "", R"({"a":1})", false, false, false},
        Derived{"ContentTypeNotText", RECORD("GET", "200", R"({"content-type":7})", R"("x")"),
                "7", "x", false, false, false},
        Derived{"NotModified", RECORD("GET", "304", R"({"content-type":"application/json"})", R"({"a":1})"),
                "application/json", R"({"a":1})", true, false, false},
        Derived{"StatusAsText", RECORD("GET", R"("200")", R"({"content-type":"application/json"})", R"({"a":1})"),
                "application/json", R"({"a":1})", true, false, false},
        Derived{"StatusAsFloat", RECORD("GET", "200.0", R"({"content-type":"application/json"})", R"({"a":1})"),
                "application/json", R"({"a":1})", true, false, false},
        Derived{"LowerCaseMethod", RECORD("get", "200", R"({"content-type":"application/json"})", R"({"a":1})"),
                "application/json", R"({"a":1})", true, false, false},
        Derived{"PostMethod", RECORD("POST", "200", R"({"content-type":"application/json"})", R"({"a":1})"),
                "application/json", R"({"a":1})", true, false, false},
        Derived{"NoBody", RECORD("GET", "200", R"({"content-type":"application/json"})", "null"),
                "application/json", "", false, false, false},
        Derived{"NoResponseHeaders", R"({"url":"u","method":"GET","status":200,"headers":{},"response":"x"})",
                "", "x", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
#undef RECORD

struct UserIdCase {
    const char* name;
    const char* requestHeaders;
    qint64 userId;
};

class UserIdFromAuthorization : public testing::TestWithParam<UserIdCase> {};

TEST_P(UserIdFromAuthorization, TakesTheTokensSecondField) {
    const std::string json = std::string(R"({"url":"u","method":"GET","headers":{"request":)") + GetParam().requestHeaders + "}}";
    const auto request = WebViewInterceptRequest::fromJson(Json::parse(json));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->userId(), GetParam().userId);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, UserIdFromAuthorization,
    testing::Values(UserIdCase{"SecondField", R"({"authorization":"Bearer abc,42,xyz"})", 42},
                    UserIdCase{"TwoFields", R"({"authorization":"Bearer abc,42"})", 42},
                    UserIdCase{"NoComma", R"({"authorization":"Bearer abc42"})", 0},
                    UserIdCase{"EmptySecondField", R"({"authorization":"Bearer abc,,42"})", 0},
                    UserIdCase{"NotANumber", R"({"authorization":"Bearer abc,4x2"})", 0},
                    UserIdCase{"Negative", R"({"authorization":"Bearer abc,-7"})", -7},
                    UserIdCase{"Largest", R"({"authorization":"Bearer a,9223372036854775807"})", 9223372036854775807LL},
                    UserIdCase{"Overflow", R"({"authorization":"Bearer a,9223372036854775808"})", 0},
                    UserIdCase{"EmptyHeader", R"({"authorization":""})", 0},
                    UserIdCase{"KeyNotLowerCase", R"({"Authorization":"Bearer abc,42"})", 0},
                    UserIdCase{"NoAuthorization", R"({"accept":"x"})", 0},
                    UserIdCase{"NoRequestHeaders", "null", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    WebViewInterceptResponse answer;
    const char* json;
};

class AnswerJson : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerJson, LeavesOutWhatThePageMustNotSee) {
    EXPECT_EQ(GetParam().answer.toJson().dump(), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerJson,
    testing::Values(AnswerCase{"Nothing", {}, "{}"},
                    AnswerCase{"Timeout", {std::nullopt, std::nullopt, 8000}, R"({"timeout":8000})"},
                    AnswerCase{"TimeoutOfTen", {std::nullopt, std::nullopt, 10}, "{}"},
                    AnswerCase{"TimeoutOfEleven", {std::nullopt, std::nullopt, 11}, R"({"timeout":11})"},
                    AnswerCase{"BodyWithoutType", {Json("b"), QString(), std::nullopt}, R"({"response":"b"})"},
                    AnswerCase{"BodyWithType", {Json("b"), QStringLiteral("text/plain"), 0},
                               R"({"response":"b","content_type":"text/plain"})"},
                    AnswerCase{"Everything", {Json::parse(R"({"a":1})"), QStringLiteral("application/json"), 25000},
                               R"({"response":{"a":1},"content_type":"application/json","timeout":25000})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebViewInterceptResponse, ReadsItsOwnJson) {
    const WebViewInterceptResponse answer{Json("b"), QStringLiteral("text/plain"), 2000};
    EXPECT_EQ(WebViewInterceptResponse::fromJson(answer.toJson()), answer);
    EXPECT_THROW(WebViewInterceptResponse::fromJson(Json::parse(R"({"timeout":"8000"})")), std::runtime_error);
    EXPECT_THROW(WebViewInterceptResponse::fromJson(Json::parse(R"({"content_type":1})")), std::runtime_error);
}
}  // namespace
