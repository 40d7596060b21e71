// Signing in through an outside provider: the provider's pop-up, the passport
// exchange of its state, the account reaching the page, and the signed-in
// lists kept apart from the guest's when the API is gone.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/journey.h"

namespace {
using Json = nlohmann::json;

const QString kPopupTitle = QStringLiteral("^Sign in with Google$");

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
        [](const auto& r) { return r["path"] == "/base/passport/v2/login/state"; }, std::chrono::seconds(20));
    ASSERT_FALSE(exchange.is_null()) << "no passport exchange";
    const auto approval = sim->waitForRequest([](const auto& r) { return r["path"] == "/sim/approve"; });
    ASSERT_FALSE(approval.is_null());
    EXPECT_EQ(Json::parse(exchange["body"].get<std::string>())["state"], approval["state"]);
    EXPECT_EQ(exchange["status"], 200);
    EXPECT_TRUE(XDesktop::waitUntilGone(kPopupTitle, program->pid())) << "the pop-up stayed";

    const auto userCall = sim->waitForRequest([](const auto& r) { return r["path"] == "/app/lumora/v3/user/1001"; });
    ASSERT_FALSE(userCall.is_null()) << "the account record was never asked for";
    EXPECT_EQ(userCall["status"], 200);

    // The home page reloads with the three entries in its storage.
    const auto signedIn = sim->waitForRequest([](const auto& r) {
        const auto note = shownNote(r, "recent");
        return note && (*note)["user"] == 1001;
    });
    ASSERT_FALSE(signedIn.is_null()) << "the page never showed the signed-in list";
    const auto own = *shownNote(signedIn, "recent");
    ASSERT_TRUE(own.contains("ids")) << own;
    ASSERT_NE(own["ids"], guest["ids"]) << "the simulator gives each account its own maps";

    // With the API gone, each account sees only its own stored answers.
    program->stop();
    sim->setMode("api", "offline");
    sim->clearRequests();
    program->start();
    const auto offline = waitForShown("recent");
    EXPECT_EQ(offline["user"], 1001);
    EXPECT_EQ(offline.value("ids", Json()), own["ids"]);
    sim->clearRequests();
    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+o")});  // sign out
    const auto signedOut = waitForShown("recent");
    EXPECT_EQ(signedOut["user"], 0);
    EXPECT_EQ(signedOut.value("ids", Json()), guest["ids"]) << "the guest saw another account's maps";
}

}  // namespace
