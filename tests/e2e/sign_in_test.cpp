// Signing in through an outside provider: the provider's pop-up, the passport
// exchange of its state, the account reaching the page, and the account's
// stored answers kept apart from the guest's.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/journey.h"

namespace {
using Json = nlohmann::json;

const QString kPopupTitle = QStringLiteral("^Sign in with Google$");

// The ids of a documents answer of the API.
Json idsIn(const Json& envelope) {
    Json ids = Json::array();
    for (const auto& item : envelope["data"]["items"]) ids.push_back(item["id"]);
    return ids;
}

using SignIn = Journey;

TEST_F(SignIn, ProviderPopupSignsThePageInAndKeepsAccountsApart) {
    sim->setSignInAccount(1001);  // the provider's page picks this account by itself
    program->start();
    const auto guest = waitForShown("recent");
    ASSERT_EQ(guest["user"], 0);
    ASSERT_TRUE(guest.contains("ids")) << guest;

    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+g")});
    const auto popup = XDesktop::waitForWindow(kPopupTitle, program->pid());
    ASSERT_TRUE(popup.has_value()) << "no provider pop-up";
    EXPECT_EQ(XDesktop::geometry(*popup).size(), QSize(500, 700));

    const auto exchange = sim->waitForRequest(
        [](const auto& r) { return r["path"] == "/base/passport/v2/login/state" && r.contains("status"); },
        std::chrono::seconds(20));
    ASSERT_FALSE(exchange.is_null()) << "no passport exchange";
    const auto approval = sim->waitForRequest([](const auto& r) { return r["path"] == "/sim/approve"; });
    ASSERT_FALSE(approval.is_null());
    EXPECT_EQ(Json::parse(exchange["body"].get<std::string>())["state"], approval["state"]);
    EXPECT_EQ(exchange["status"], 200);
    EXPECT_TRUE(XDesktop::waitUntilGone(kPopupTitle, program->pid())) << "the pop-up stayed";

    const auto userCall = sim->waitForRequest([](const auto& r) { return r["path"] == "/app/lumora/v3/user/1001"; });
    ASSERT_FALSE(userCall.is_null()) << "the account record was never asked for";
    EXPECT_EQ(userCall["status"], 200);

    // The home page reloads with the three entries in its storage: its API
    // calls now carry the account's token.
    const auto asAccount = sim->waitForRequest([](const auto& r) {
        return r["path"] == "/app/lumora/v3/documents" && r["params"].value("scope", "") == "recent" &&
               r["headers"].value("authorization", "").find(",1001,") != std::string::npos && r.contains("status");
    });
    ASSERT_FALSE(asAccount.is_null()) << "the page never asked for the account's maps";
    const auto ownIds = idsIn(Json::parse(asAccount["response"].get<std::string>()));
    ASSERT_NE(ownIds, guest["ids"]) << "the simulator gives each account its own maps";

    // Each account's answers are stored under its own user id.
    std::map<std::string, Json> stored;
    for (const auto& answer : storedAnswers("%scope=recent%", 2)) stored[answer.userId] = idsIn(Json::parse(answer.body));
    EXPECT_EQ(stored["0"], guest["ids"]) << "the guest's answer was replaced";
    EXPECT_EQ(stored["1001"], ownIds);
}

}  // namespace
