#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/logger_helper.h"
#include "support/test_env.h"

namespace {
TEST(LoggerHelper, FileNameHasNoLeadingZeros) {
    EXPECT_EQ(LoggerHelper::fileNameFor(QDate(2025, 1, 1)), QStringLiteral("2025-1-1.log"));
    EXPECT_EQ(LoggerHelper::fileNameFor(QDate(2024, 12, 6)), QStringLiteral("2024-12-6.log"));
}

TEST(LoggerHelper, CallsBeforeInitAreIgnored) {
    LoggerHelper fresh;
    int seen = 0;
    fresh.setEventSink([&](const LogEvent&) { ++seen; });
    fresh.i(QStringLiteral("ignored"));
    fresh.e(QStringLiteral("ignored"), QStringLiteral("error"));
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(fresh.initialised());
}

TEST(LoggerHelper, InitCreatesFolderAndEmptyDayFile) {
    ScopedManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(10, 0)));
    QTemporaryDir dir;
    const QString logDir = dir.filePath(QStringLiteral("nested/logs"));
    LoggerHelper log;
    log.init(logDir);
    const QString file = logDir + QStringLiteral("/2025-1-1.log");
    ASSERT_TRUE(QFileInfo::exists(file));
    std::vector<LogEvent> events;
    log.setEventSink([&](const LogEvent& e) { events.push_back(e); });
    log.i(QStringLiteral("app started, cost: 5ms"));
    log.e(QStringLiteral("failed"), QStringLiteral("why"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].level, LogLevel::error);
    EXPECT_EQ(events[1].error, QStringLiteral("why"));
    EXPECT_EQ(TestEnv::readFile(file), QByteArray());  // the filter admits nothing
}

TEST(LoggerHelper, SameDayRestartKeepsTheFile) {
    ScopedManualClock clock(QDateTime(QDate(2025, 6, 30), QTime(8, 0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("2025-6-30.log"));
    TestEnv::writeFile(file, "earlier run\n");
    LoggerHelper log;
    log.init(dir.path());
    EXPECT_EQ(TestEnv::readFile(file), "earlier run\n");
}

TEST(LoggerHelper, UncreatableFolderFails) {
    QTemporaryDir dir;
    TestEnv::writeFile(dir.filePath(QStringLiteral("file")), "x");
    LoggerHelper log;
    EXPECT_THROW(log.init(dir.filePath(QStringLiteral("file/logs"))), std::runtime_error);
}
}  // namespace
