// Error records kept by a process that ended: which answers of the log service
// let a record go, the order they are sent in, and how many are kept.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <gtest/gtest.h>

#include "base/async.h"
#include "telemetry/aliyun_sls_helper.h"
#include "support/https_config_fixture.h"

namespace {
using json = nlohmann::ordered_json;

class KeptRecords : public HttpsConfigFixture {
protected:
    void SetUp() override {
        HttpsConfigFixture::SetUp();
        if (IsSkipped()) return;
        startWithLogService([this](httplib::Response& res) {
            if (status == 0) {
                std::this_thread::sleep_for(std::chrono::seconds(6));  // past the client's 5 s
                res.status = 200;
            } else {
                res.status = status;
            }
        });
    }

    // A record an earlier process left, last written at `time`.
    QString keep(const QString& message, const QDateTime& time, QString name = QUuid::createUuid().toString()) {
        QDir().mkpath(AliyunSLSHelper::keptFolder());
        const QString path = QDir(AliyunSLSHelper::keptFolder()).filePath(name + QStringLiteral(".json"));
        TestEnv::writeFile(path, AliyunSLSHelper::instance().body(QStringLiteral("error"), message, QString(),
                                                                   QStringLiteral("t")));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
        return path;
    }

    static QStringList keptNames() {
        return QDir(AliyunSLSHelper::keptFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }

    std::vector<std::string> sentMessages() const {
        std::vector<std::string> messages;
        for (const std::string& body : bodies.all())
            messages.push_back(json::parse(body)["__logs__"][0]["message"].get<std::string>());
        return messages;
    }

    std::atomic<int> status = 200;  // 0: no answer in time
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
};

struct Answer {
    const char* name;
    int status;
    bool kept;
};

class KeptRecordAnswer : public KeptRecords, public testing::WithParamInterface<Answer> {};

TEST_P(KeptRecordAnswer, DecidesWhetherTheRecordStays) {
    status = GetParam().status;
    const QString path = keep(QStringLiteral("boom"), start);
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"boom"});
    EXPECT_EQ(QFile::exists(path), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Statuses, KeptRecordAnswer,
                         testing::Values(Answer{"Ok", 200, false}, Answer{"NoContent", 204, false},
                                         Answer{"BadRequest", 400, false}, Answer{"Forbidden", 403, false},
                                         Answer{"TooLarge", 413, false}, Answer{"RequestTimeout", 408, true},
                                         Answer{"TooManyRequests", 429, true}, Answer{"ServerError", 500, true},
                                         Answer{"Unavailable", 503, true}, Answer{"NoAnswerInTime", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptRecords, GoOldestFirstAndARefusalToWaitKeepsTheRest) {
    // Names in the other order than times: the time decides.
    keep(QStringLiteral("second"), start.addSecs(60), QStringLiteral("b"));
    keep(QStringLiteral("first"), start, QStringLiteral("c"));
    keep(QStringLiteral("third"), start.addSecs(120), QStringLiteral("a"));
    status = 503;
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"first"}) << "the service asked to wait";
    EXPECT_EQ(keptNames().size(), 3);

    status = 200;
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(sentMessages(), (std::vector<std::string>{"first", "first", "second", "third"}));
    EXPECT_TRUE(keptNames().isEmpty());
}

TEST_F(KeptRecords, AtMostTheBoundWaitAndANewOnePushesOutTheOldest) {
    const int bound = AliyunSLSHelper::kMaxKeptRecords;
    for (int i = 0; i < bound + 2; ++i) keep(QStringLiteral("old %1").arg(i), start.addSecs(i * 60));
    AliyunSLSHelper::instance().keepError(QStringLiteral("newest"), QStringLiteral("t"));
    EXPECT_EQ(keptNames().size(), bound);

    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    std::vector<std::string> expected;
    for (int i = 3; i < bound + 2; ++i) expected.push_back("old " + std::to_string(i));
    expected.push_back("newest");
    EXPECT_EQ(sentMessages(), expected);
}

// Records of earlier versions or of a crash loop above the bound are trimmed
// at the next start before anything is sent.
TEST_F(KeptRecords, MoreThanTheBoundFromEarlierProcessesAreTrimmedBeforeSending) {
    const int bound = AliyunSLSHelper::kMaxKeptRecords;
    for (int i = 0; i < bound + 5; ++i) keep(QStringLiteral("old %1").arg(i), start.addSecs(i * 60));
    status = 500;
    Async::waitFor(AliyunSLSHelper::instance().sendKept());
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"old 5"});
    EXPECT_EQ(keptNames().size(), bound);
}
}  // namespace
