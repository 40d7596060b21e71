// One rule gives the user id for the account client and for the response
// cache: every row is checked on the rule and on both of its users.
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "account/user_id.h"
#include "offline_cache/webview_intercept_request.h"
#include "account/passport.h"

namespace {
struct TokenCase {
    const char* name;
    const char* token;
    qint64 userId;
};

class UserIdRule : public testing::TestWithParam<TokenCase> {
protected:
    void TearDown() override { PassportService::userApiToken.clear(); }
};

TEST_P(UserIdRule, GivesTheSameIdEverywhere) {
    const QString token = QString::fromUtf8(GetParam().token);
    EXPECT_EQ(userIdFromToken(token), GetParam().userId);

    PassportService::userApiToken = token;
    EXPECT_EQ(PassportService::userId(), GetParam().userId) << "account client";

    nlohmann::ordered_json record{{"url", "u"}, {"method", "GET"}, {"headers", {{"request", nullptr}}}};
    record["headers"]["request"]["authorization"] = "Bearer " + token.toStdString();
    const auto request = WebViewInterceptRequest::fromJson(record);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->userId(), GetParam().userId) << "response cache";
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, UserIdRule,
    testing::Values(TokenCase{"SecondField", "abc,42,xyz", 42}, TokenCase{"TwoFields", "abc,42", 42},
                    TokenCase{"Quoted", "\"abc,1234,xyz\"", 1234}, TokenCase{"QuoteInsideField", "abc,\"42\"", 42},
                    TokenCase{"NoComma", "abc42", 0}, TokenCase{"Empty", "", 0},
                    TokenCase{"EmptySecondField", "abc,,42", 0}, TokenCase{"NotANumber", "abc,4x2", 0},
                    TokenCase{"Spaces", "abc, 42 ", 0}, TokenCase{"LeadingSpace", "abc, 42", 0},
                    TokenCase{"TrailingNewline", "abc,42\n", 0}, TokenCase{"Plus", "abc,+42", 42},
                    TokenCase{"Negative", "abc,-7", -7}, TokenCase{"SignOnly", "abc,-", 0},
                    TokenCase{"DoubleSign", "abc,--7", 0}, TokenCase{"Hex", "abc,0x2a", 0},
                    TokenCase{"Fraction", "abc,4.2", 0}, TokenCase{"ArabicIndicDigits", "abc,\xd9\xa4\xd9\xa2", 0},
                    TokenCase{"Largest", "a,9223372036854775807", 9223372036854775807LL},
                    TokenCase{"Overflow", "a,9223372036854775808", 0},
                    TokenCase{"Smallest", "a,-9223372036854775808", std::numeric_limits<qint64>::min()}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
