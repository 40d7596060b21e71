// Remote log records: the request to the log service's .test name, the body
// and record formats, and the stack lines that are kept.
#include <QDir>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/replaceable.h"
#include "base/spawned_tasks.h"
#include "core/config.h"
#include "telemetry/aliyun_sls_helper.h"
#include "telemetry/event_tracking_helper.h"
#include "program/startup.h"
#include "support/event_loop.h"
#include "support/https_config_fixture.h"

namespace {
using json = nlohmann::ordered_json;


class RemoteLog : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        if (IsSkipped()) return;
        startWithLogService();
    }

    // The one record of the one request that arrived. A record that carries
    // the stack of its call waits for a child process that gives way to
    // everything else, which takes a while on a busy machine.
    json record() {
        EXPECT_TRUE(server->waitForRequests(1, std::chrono::seconds(60)));
        runEventLoopFor(std::chrono::milliseconds(100));  // lets the client take the answer and close
        const auto requests = server->requests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) return json();
        const std::string text = bodies.all().at(0);
        const json body = json::parse(text);
        EXPECT_EQ(body.dump(), text) << "compact JSON";
        std::vector<std::string> keys;
        for (const auto& [key, value] : body.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"__topic__", "__source__", "__logs__"}));
        EXPECT_EQ(body["__topic__"], "desktop");
        EXPECT_EQ(body["__source__"], "windows");
        EXPECT_EQ(body["__logs__"].size(), 1u);
        return body["__logs__"][0];
    }
};

TEST_F(RemoteLog, InfoRecordGoesToTheTrackingPath) {
    AliyunSLSHelper helper;
    helper.i(QStringLiteral("app started, cost: 850ms — Grüße"));
    const json r = record();
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "lumora.hk.log.test");
    EXPECT_EQ(requests[0].target, "/logstores/lumora-log/track?APIVersion=0.6.0");
    EXPECT_EQ(requests[0].header("content-type"), "text/plain; charset=utf-8");
    EXPECT_NE(bodies.all().at(0).find("cost: 850ms \xE2\x80\x94 Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos)
        << "non-ASCII written as is";

    std::vector<std::string> keys;
    for (const auto& [key, value] : r.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "region", "version", "device_locale", "os", "os_version",
                                              "device_hash", "app_type", "app_language", "time", "message", "level",
                                              "stack_trace"}));
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(r["session_id"].get<std::string>())).isNull());
    EXPECT_EQ(r["region"], "overseas");
    EXPECT_EQ(r["version"], Config::appVersion().toStdString());
    EXPECT_EQ(r["device_locale"], "en_US");
    EXPECT_EQ(r["os"], "windows");
    EXPECT_EQ(r["os_version"], Config::systemVersion().toStdString());
    EXPECT_EQ(r["device_hash"], EventTrackingHelper::getDeviceHash().toStdString());
    EXPECT_EQ(r["app_type"], "saas");
    EXPECT_EQ(r["app_language"], Config::appLanguageCode().toStdString());
    EXPECT_EQ(r["level"], "info");
    EXPECT_EQ(r["stack_trace"].get<std::string>().substr(0, 1), "\n");
}

QStringList keptRecords() {
    return QDir(AliyunSLSHelper::keptFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
}

TEST_F(RemoteLog, ErrorOfTheMainContextHookCarriesTagAndOwnStackLines) {
    Startup::onMainContextError(QStringLiteral("boom"), QStringLiteral("at somewhere"));
    EXPECT_EQ(keptRecords().size(), 1) << "kept for the next start";
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    const json r = record();
    EXPECT_EQ(r["message"], "boom\nat somewhere");
    EXPECT_EQ(r["level"], "error");
    EXPECT_EQ(r["tag"], Startup::kMainContextErrorTag);
    const QString trace = QString::fromStdString(r["stack_trace"].get<std::string>());
    ASSERT_TRUE(trace.startsWith(u'\n'));
    const QStringList lines = trace.mid(1).split(u'\n');
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("startup.cpp"))) << trace.toStdString();
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(u'#')) << line.toStdString();
        EXPECT_TRUE(line.contains(AliyunSLSHelper::sourcePrefix())) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("/telemetry/aliyun_sls_helper"))) << line.toStdString();
    }
}

// A process that ends on an uncaught error keeps the record; the next start sends it once.
TEST_F(RemoteLog, RecordOfAProcessEndingOnAnUncaughtErrorReachesTheServiceAtTheNextStart) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
    EXPECT_DEATH(
        {
            Async::waitFor(Startup::initErrorHandle());
            try {
                throw std::runtime_error("the main context failed");
            } catch (...) {
                std::terminate();
            }
        },
        "");
    ASSERT_EQ(keptRecords().size(), 1);

    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    const json r = record();
    EXPECT_EQ(r["message"], "the main context failed\n");
    EXPECT_EQ(r["level"], "error");
    EXPECT_EQ(r["tag"], Startup::kMainContextErrorTag);
    EXPECT_TRUE(keptRecords().isEmpty()) << "sent once";
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(RemoteLog, KeptRecordStaysWhileTheServiceIsOutOfReach) {
    AliyunSLSHelper::instance().keepError(QStringLiteral("boom"), QStringLiteral("t"));
    server->stop();
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(keptRecords().size(), 1);
}

TEST_F(RemoteLog, GivenStackIsFiltered) {
    AliyunSLSHelper helper;
    const QString own = AliyunSLSHelper::sourcePrefix();
    const QString stack = QStringList{
        QStringLiteral("#0 a() at ") + own + QStringLiteral("home/controller.cpp:10"),
        QStringLiteral("#1 b() at ") + own + QStringLiteral("telemetry/aliyun_sls_helper.cpp:20"),
        QStringLiteral(" #2 c() at ") + own + QStringLiteral("startup.cpp:30"),
        QStringLiteral("#3 d() at /usr/include/c++/12/functional:40"),
        QStringLiteral("#4 e() at ") + own + QStringLiteral("startup.cpp:50"),
    }.join(u'\n');
    helper.e(QStringLiteral("bad"), QStringLiteral("ui.onError"), stack);
    const json r = record();
    EXPECT_EQ(r["tag"], "ui.onError");
    EXPECT_EQ(r["stack_trace"], ("\n#0 a() at " + own + "home/controller.cpp:10\n#4 e() at " + own +
                                 "startup.cpp:50").toStdString());
}

TEST_F(RemoteLog, StackWithoutOwnFramesGivesALineFeed) {
    AliyunSLSHelper helper;
    helper.e(QStringLiteral("bad"), QStringLiteral("t"), QStringLiteral("#0 main at /usr/src/x.c:1\n#1 start"));
    EXPECT_EQ(record()["stack_trace"], "\n");
}

TEST(RemoteLogRecord, RendersFramesWithSourceLocations) {
    const QString trace = AliyunSLSHelper::currentStackTrace();
    EXPECT_TRUE(trace.startsWith(QStringLiteral("#0 ")));
    EXPECT_TRUE(trace.contains(QStringLiteral("aliyun_sls_test.cpp:"))) << trace.toStdString();
}

TEST(RemoteLogRecord, TimeHasMillisecondsAndNoZone) {
    const QDateTime time(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
    EXPECT_EQ(AliyunSLSHelper::formatTime(time), QStringLiteral("2024-01-02 03:04:05.006"));
}

TEST_F(RemoteLog, NoNetworkIsQuiet) {
    server->stop();
    std::vector<QString> uncaught;
    Async::setUncaughtErrorHook([&](std::exception_ptr e) { uncaught.push_back(Async::describe(e)); });
    Replaceable<SpawnedTasks>::ScopedValue sending;
    AliyunSLSHelper helper;
    EXPECT_NO_THROW(helper.i(QStringLiteral("nobody listens")));
    EXPECT_NO_THROW(helper.e(QStringLiteral("nobody listens"), QStringLiteral("t")));
    // A record that carries the stack of its call waits for a child process first.
    EXPECT_TRUE(waitUntil([&] { return sending->allEnded(); }, std::chrono::seconds(60)))
        << "the records' tasks did not end";
    Async::setUncaughtErrorHook(nullptr);
    EXPECT_TRUE(uncaught.empty());
}
}  // namespace
