// A fresh installation starting up against the simulator: attribution, the
// track info in config.ini, the installation report 8 s later, the start-up
// record of the log service, and a second start that asks for no attribution.
#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Json = nlohmann::json;

bool isAttribution(const Json& r) { return r["path"] == "/api/client/info"; }
// Waits until the record holds "verified", which the test reads; a match on the path alone could
// return it too early.
bool isReport(const Json& r) { return r["path"] == "/base/support/v2/client/collections" && r.contains("verified"); }
bool isHomePage(const Json& r) { return r["method"] == "GET" && r["path"] == "/app/recents"; }
// The same path can receive other log records, so the message text picks out this one. The body is
// read only once the path has matched.
bool isStartRecord(const Json& r) {
    return r["path"] == "/logstores/lumora-log/track" && r["body"].get<std::string>().find("app started") != std::string::npos;
}

using FirstStart = Journey;

// Both starts use the same data folder: the first leaves the attribution in config.ini and the
// second has to live on it.
TEST_F(FirstStart, AttributesReportsAndLogsThenSecondStartAsksNoMore) {
    const auto provisioning = Json::parse(TestEnv::readFile(TestEnv::provisioningPath()).toStdString());
    const auto track = sim->trackInfo();
    // The simulator stamps requests with the wall clock; the report's delay
    // counts from the start, which the test controls, not from another request
    // that a busy machine may send late.
    const auto startedAtMs = QDateTime::currentMSecsSinceEpoch();
    program->start();

    const auto attribution = sim->waitForRequest(isAttribution);
    ASSERT_FALSE(attribution.is_null()) << "no attribution request";
    EXPECT_EQ(attribution["host"], provisioning["downloadHost"]);
    EXPECT_EQ(attribution["params"]["h"], provisioning["clientKey"]);
    EXPECT_EQ(attribution["params"]["ot"], "1");
    EXPECT_EQ(attribution["status"], 200);

    // Its stack is named by a child process that gives way to the program.
    const auto started = sim->waitForRequest(isStartRecord, std::chrono::seconds(60));
    ASSERT_FALSE(started.is_null()) << "no start-up record at the log service";
    // The body wraps its records in a list; the first one is the start-up message.
    const auto record = Json::parse(started["body"].get<std::string>())["__logs__"][0];
    // Only the number may vary: "app started, cost: 412ms" matches, while text before or after it
    // does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^app started, cost: \\d+ms$"))
                    .match(QString::fromStdString(record["message"].get<std::string>()))
                    .hasMatch())
        << record["message"];
    EXPECT_EQ(record["level"], "info");
    const auto trace = QString::fromStdString(record["stack_trace"].get<std::string>());
    EXPECT_TRUE(trace.startsWith(u'\n') && trace.contains(QStringLiteral("main.cpp:")))
        << "the start-up record names the program's own frames: " << trace.toStdString();

    const auto report = sim->waitForRequest(isReport, std::chrono::seconds(30));
    ASSERT_FALSE(report.is_null()) << "no installation report";
    EXPECT_EQ(report["verified"], true) << report.value("error", "");
    // The report's text is JSON kept as a string inside the record, so it needs a parse of its
    // own.
    const auto plain = Json::parse(report["plain"].get<std::string>());
    EXPECT_EQ(plain["product_id"], 459);
    EXPECT_EQ(plain["platform"], "windows");
    // The delay is checked twice. The report's own times are in seconds, so 100 and 108 just pass;
    // the next line compares milliseconds, the simulator's arrival time against the moment taken
    // before the start.
    EXPECT_GE(plain["end_time"].get<std::int64_t>() - plain["start_time"].get<std::int64_t>(), 8);
    EXPECT_GE(report["time_ms"].get<std::int64_t>() - startedAtMs, 8000) << "the report leaves 8 s after start";

    const auto config = ini();
    // Accepts the entry with or without spaces around the equals sign.
    EXPECT_TRUE(config.contains(QStringLiteral("TrackInfo = ") + QString::fromStdString(track["base64"])) ||
                config.contains(QStringLiteral("TrackInfo=") + QString::fromStdString(track["base64"])))
        << config.toStdString();
    // Pairs each key of config.ini with the simulator's field that its value must come from.
    for (const auto& [key, value] : {std::pair{"AppType", "apptype"}, {"GAID", "appgaid"}, {"VisitorID", "appvisitor"}}) {
        const auto expected = QString::fromStdString(track["track_info"][value].get<std::string>());
        // Matches a whole line with either line ending, so a longer value does not pass for the
        // expected one. Escaping makes a dot in the value match only a dot. Both arguments are
        // filled in by one arg() call, so a "%1" inside a value would not be replaced in turn.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\n)%1 ?= ?%2(\\r?\\n|$)")
                                           .arg(QString::fromLatin1(key), QRegularExpression::escape(expected)))
                        .match(config)
                        .hasMatch())
            << key << " in\n" << config.toStdString();
    }

    const auto firstHome = sim->waitForRequest(isHomePage);
    ASSERT_FALSE(firstHome.is_null()) << "the home page was never asked for";
    EXPECT_EQ(firstHome["host"], provisioning["webHosts"]["international"]);
    // Without stored attribution the type is "saas" and only the beginning of the query is fixed;
    // the end is left open, unlike in the check of the second start.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^apptype=saas-win&lang=[A-Za-z_-]+"))
                    .match(QString::fromStdString(firstHome["query"].get<std::string>()))
                    .hasMatch())
        << firstHome["query"];

    program->stop();
    // Cleared between stop and start: the first run's records would otherwise satisfy the waits
    // below and make the final check find its attribution request.
    sim->clearRequests();
    program->start();
    ASSERT_FALSE(sim->waitForRequest(isStartRecord, std::chrono::seconds(60)).is_null())
        << "the second start did not come up";
    // The second start's home page carries the attribution from config.ini.
    const auto home = sim->waitForRequest(isHomePage);
    ASSERT_FALSE(home.is_null());
    const auto& ids = track["track_info"];
    // The type now comes from the track info: "abc" would give apptype=abc-win. The closing $
    // means that nothing may follow the two ids.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^apptype=%1-win&lang=[A-Za-z_-]+&appgaid=%2&appvisitor=%3$")
                                       .arg(QString::fromStdString(ids["apptype"]),
                                            QRegularExpression::escape(QString::fromStdString(ids["appgaid"])),
                                            QRegularExpression::escape(QString::fromStdString(ids["appvisitor"]))))
                    .match(QString::fromStdString(home["query"].get<std::string>()))
                    .hasMatch())
        << home["query"];
    // Absence can only be checked for a limited time. The check comes after the start record and
    // the home page, so an attribution request sent earlier in this start would be found as well.
    EXPECT_TRUE(sim->waitForRequest(isAttribution, std::chrono::seconds(2)).is_null())
        << "attribution is asked once per installation";
}

}  // namespace
