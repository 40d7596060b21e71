#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/clock.h"
#include "base/common_helper.h"
#include "support/test_env.h"

namespace {
class TimeZone : public testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    void SetUp() override { saved = qgetenv("TZ"); }
    void TearDown() override {
        saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved);
        tzset();
    }
    QByteArray saved;
};

// POSIX TZ strings count west as positive: "X9:30" is UTC-9:30.
TEST_P(TimeZone, Describes) {
    qputenv("TZ", GetParam().first);
    tzset();
    EXPECT_EQ(CommonHelper::getTimezone().toStdString(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Offsets, TimeZone,
                         testing::Values(std::pair{"XXX9:30", "GMT-0930"}, std::pair{"XXX-12:45", "GMT+1245"},
                                         std::pair{"XXX-8", "GMT+0800"}, std::pair{"XXX3:30", "GMT-0330"},
                                         std::pair{"XXX-5:45", "GMT+0545"}, std::pair{"UTC0", "GMT+0000"}));

TEST(CommonHelper, FormatDuration) {
    EXPECT_EQ(CommonHelper::formatDuration(-(9 * 3600 + 30 * 60)), QStringLiteral("0930"));
    EXPECT_EQ(CommonHelper::formatDuration(14 * 3600), QStringLiteral("1400"));
    EXPECT_EQ(CommonHelper::formatDuration(0), QStringLiteral("0000"));
}

TEST(CommonHelper, TimestampIsZeroPaddedLocalTime) {
    ScopedManualClock clock(QDateTime(QDate(2025, 3, 2), QTime(9, 5, 7, 450)));
    EXPECT_EQ(CommonHelper::formatTimestamp(), QStringLiteral("20250302_090507"));
    clock.setNow(QDateTime(QDate(2024, 1, 31), QTime(14, 25, 30)));
    EXPECT_EQ(CommonHelper::getFileNameFromDatetime(), QStringLiteral("20240131_142530"));
}

TEST(CommonHelper, UuidIsVersion4) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = CommonHelper::getUUID();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(CommonHelper, SaveFileReplacesWholeContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    TestEnv::writeFile(path, QByteArray(1000, 'x'));
    EXPECT_TRUE(Async::waitFor(CommonHelper::saveFile(QByteArray("abc"), path)));
    EXPECT_EQ(TestEnv::readFile(path), "abc");
}

TEST(CommonHelper, SaveFileIntoMissingFolderFailsQuietly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.bin"));
    QString error;
    EXPECT_FALSE(Async::waitFor(CommonHelper::saveFile(QByteArray("abc"), path, &error)));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A full disk midway through the write: the file the user chose keeps its old
// content. Root writes through permissions, so it gets a tiny tmpfs instead
// (only inside the private mount namespace of scripts/sim-env).
TEST(CommonHelper, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const bool root = geteuid() == 0;
    if (root) {
        if (qgetenv("LUMORA_SIM_DIR").isEmpty()) GTEST_SKIP() << "needs the mount namespace of scripts/sim-env";
        ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir.path()}),
                  0);
    }
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    TestEnv::writeFile(path, "old");
    if (!root) QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    EXPECT_FALSE(Async::waitFor(CommonHelper::saveFile(QByteArray(1 << 20, 'n'), path, &error)));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TestEnv::readFile(path), "old");
    if (root) QProcess::execute(QStringLiteral("umount"), {dir.path()});
    else QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(CommonHelper, DeleteDirectory) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("tree"));
    TestEnv::writeFile(root + QStringLiteral("/a/b/c.txt"), "x");
    TestEnv::writeFile(root + QStringLiteral("/d.txt"), "x");
    Async::waitFor(CommonHelper::deleteDirectory(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    Async::waitFor(CommonHelper::deleteDirectory(dir.filePath(QStringLiteral("missing"))));  // no error
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    TestEnv::writeFile(file, "x");
    Async::waitFor(CommonHelper::deleteDirectory(file));
    EXPECT_TRUE(QFileInfo::exists(file));
}
}  // namespace
