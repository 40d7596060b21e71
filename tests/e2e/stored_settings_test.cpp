// Settings across starts when the attribution answer's fields hold line
// breaks: the config.ini the program writes reads back at the next start,
// with the user's own Language, and attribution is not asked again.
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;

bool isAttribution(const Json& r) { return r["path"] == "/api/client/info"; }
bool isHomePage(const Json& r) { return r["method"] == "GET" && r["path"] == "/app/recents"; }

using StoredSettings = Journey;

TEST_F(StoredSettings, AttributionWithLineBreaksKeepsTheLanguageForTheNextStart) {
    // Written without spaces round the equals sign, while the checks at the end look for "Language
    // = Japanese". A match there therefore shows that the program rewrote the file and kept the
    // value.
    TestEnv::writeFile(program->file(QStringLiteral("config.ini")), "[Main]\nLanguage=Japanese\n");
    sim->setTrackInfo({{"appvisitor", "v\r\n1"}, {"appgaid", "g1"}, {"apptype", "saas\nchannel-b"}});
    program->start();
    ASSERT_FALSE(sim->waitForRequest(isAttribution).is_null()) << "no attribution request";
    // The request alone does not prove that the answer was stored, so the stop waits until the
    // section is in config.ini.
    ASSERT_TRUE(waitUntil([&] { return ini().contains(QStringLiteral("TrackInfo")); }, std::chrono::seconds(15)))
        << ini().toStdString();
    program->stop();

    // Without this, the first start's requests would satisfy the waits below, and the attribution
    // check would fail.
    sim->clearRequests();
    program->start();
    const auto home = sim->waitForRequest(isHomePage, std::chrono::seconds(30));
    ASSERT_FALSE(home.is_null()) << "the second start did not come up";
    EXPECT_NE(home["query"].get<std::string>().find("lang=ja"), std::string::npos)
        << "the user's language: " << home["query"];
    // A null result is the pass here: two more seconds go by after the home page request without
    // an attribution request.
    EXPECT_TRUE(sim->waitForRequest(isAttribution, std::chrono::seconds(2)).is_null())
        << "the stored answer was read back, so attribution is not asked again";
    program->stop();

    const QString config = ini();
    EXPECT_TRUE(config.contains(QStringLiteral("\nLanguage = Japanese\n"))) << config.toStdString();
    // The file holds a backslash and an n inside quotes, not a real line break, so the value stays
    // on one line.
    EXPECT_TRUE(config.contains(QStringLiteral("\nAppType = \"saas\\nchannel-b\"\n"))) << config.toStdString();
    EXPECT_TRUE(config.contains(QStringLiteral("\nVisitorID = \"v\\r\\n1\"\n"))) << config.toStdString();
    EXPECT_FALSE(QFileInfo::exists(program->file(QStringLiteral("config.ini.bak")))) << "the file was never unreadable";
}

}  // namespace
