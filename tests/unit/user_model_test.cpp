// The account API's records: typed decoding, the written forms, and the user
// id carried by the API token.
#include <gtest/gtest.h>

#include "account/http_response_model.h"
#include "account/user_model.h"
#include "account/passport.h"

namespace {
using json = nlohmann::ordered_json;

TEST(UserBasicModel, DecodesAndWritesAllTenKeysInOrder) {
    const auto user = UserBasicModel::fromJson(
        json::parse(R"({"user_id": 42, "api_token": "t,42", "email": "a@b.c", "extra": [1], "status": null})"));
    EXPECT_EQ(user.userId, 42);
    EXPECT_EQ(user.apiToken, QStringLiteral("t,42"));
    EXPECT_EQ(user.toJson().dump(),
              R"({"api_token":"t,42","nickname":null,"avatar":null,"country_code":null,"telephone":null,)"
              R"("email":"a@b.c","created_at":null,"last_login_time":null,"status":null,"user_id":42})");
}

class WrongTypes : public testing::TestWithParam<const char*> {};

TEST_P(WrongTypes, FailToDecode) {
    const json value = json::parse(GetParam());
    EXPECT_ANY_THROW(UserBasicModel::fromJson(value));
}

INSTANTIATE_TEST_SUITE_P(Basic, WrongTypes,
                         testing::Values(R"({"api_token": 1})", R"({"user_id": "42"})", R"({"created_at": 1.5})",
                                         R"({"email": false})", R"([])"));

class BusinessWrongTypes : public testing::TestWithParam<const char*> {};

TEST_P(BusinessWrongTypes, FailToDecode) {
    const json value = json::parse(GetParam());
    EXPECT_ANY_THROW(UserBusinessModel{value});
}

INSTANTIATE_TEST_SUITE_P(Business, BusinessWrongTypes,
                         testing::Values(R"({"user_id": "1"})", R"({"nickname": 2})", R"({"email": []})",
                                         R"({"avatar": {}})", R"("text")"));

TEST(UserBusinessModel, KeepsItsWholeObject) {
    const std::string text = R"({"zeta":1,"user_id":7,"nickname":"Zoë","nested":{"b":[true,null],"a":2.5}})";
    const UserBusinessModel user(json::parse(text));
    EXPECT_EQ(user.toJsonString().toStdString(), text);
    EXPECT_EQ(UserBusinessModel().toJsonString(), QStringLiteral("{}"));
}

TEST(HttpResponseModel, DecodesTheEnvelope) {
    const auto envelope = HttpResponseModel::fromBody("application/json; charset=utf-8",
                                                      R"({"status":200,"message":"ok","data":{"a":1}})");
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->status, 200);
    EXPECT_EQ(envelope->message, QStringLiteral("ok"));
    EXPECT_EQ(envelope->toJson().dump(), R"({"status":200,"message":"ok","data":{"a":1}})");
    EXPECT_FALSE(HttpResponseModel::fromBody("application/json", ""));
    EXPECT_EQ(HttpResponseModel::fromBody("application/json", "{}")->toJson().dump(),
              R"({"status":null,"message":null,"data":null})");
}

TEST(HttpResponseModel, RefusesWhatIsNotAnEnvelope) {
    EXPECT_ANY_THROW(HttpResponseModel::fromBody("application/json", R"({"status":"200"})"));
    EXPECT_ANY_THROW(HttpResponseModel::fromBody("application/json", R"({"message":5})"));
    EXPECT_ANY_THROW(HttpResponseModel::fromBody("application/json", R"([1])"));
    EXPECT_ANY_THROW(HttpResponseModel::fromBody("application/json", "{"));
    EXPECT_ANY_THROW(HttpResponseModel::fromBody("text/html", "<html></html>"));
}

struct TokenCase {
    const char* token;
    qint64 id;
};

class UserIdFromToken : public testing::TestWithParam<TokenCase> {};

TEST_P(UserIdFromToken, IsTheSecondField) {
    PassportService::userApiToken = QString::fromUtf8(GetParam().token);
    EXPECT_EQ(PassportService::userId(), GetParam().id);
    PassportService::userApiToken.clear();
}

INSTANTIATE_TEST_SUITE_P(Tokens, UserIdFromToken,
                         testing::Values(TokenCase{"\"abc,1234,xyz\"", 1234}, TokenCase{"abc,1234,xyz", 1234},
                                         TokenCase{"abc,1234", 1234}, TokenCase{"abc", 0}, TokenCase{"", 0},
                                         TokenCase{"abc,12x4", 0}, TokenCase{"abc,,1", 0},
                                         TokenCase{"a,9007199254740993", 9007199254740993LL}));
}  // namespace
