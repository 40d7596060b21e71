// Signing in through an outside provider: the provider's pop-up, the passport
// exchange of its state, the account reaching the page, the account's stored
// answers kept apart from the guest's, and the hidden pop-up's renderer gone.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "support/event_loop.h"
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

// The engine's processes below the program (its helper, renderers and the
// like), from /proc.
int engineProcesses(qint64 program) {
    std::multimap<qint64, qint64> children;
    std::map<qint64, QByteArray> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        names[pid] = line.mid(open + 1, close - open - 1);
        children.emplace(line.mid(close + 2).split(' ').value(1).toLongLong(), pid);
    }
    int count = 0;
    std::vector<qint64> next{program};
    while (!next.empty()) {
        const qint64 parent = next.back();
        next.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            if (names[it->second].startsWith("QtWebEngineProc")) ++count;
            next.push_back(it->second);
        }
    }
    return count;
}

using SignIn = Journey;

TEST_F(SignIn, ProviderPopupSignsThePageInAndKeepsAccountsApart) {
    sim->setSignInAccount(1001);  // the provider's page picks this account by itself
    program->start();
    const auto guest = waitForShown("recent");
    ASSERT_EQ(guest["user"], 0);
    ASSERT_TRUE(guest.contains("ids")) << guest;
    const int processesBefore = engineProcesses(program->pid());
    ASSERT_GT(processesBefore, 0);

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

    // The hidden pop-up keeps no renderer of its own.
    EXPECT_TRUE(waitUntil([&] { return engineProcesses(program->pid()) <= processesBefore; }, std::chrono::seconds(10),
                          std::chrono::milliseconds(200)))
        << engineProcesses(program->pid()) << " engine processes, " << processesBefore << " before the sign-in";
}

}  // namespace
