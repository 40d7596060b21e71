// Files the program writes whole keep their previous content when a write
// fails part way. The disk is a small tmpfs, filled to the last byte, mounted
// in a mount namespace of the test process's own.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "base/async.h"
#include "base/common_helper.h"
#include "core/config.h"
#include "support/config_fixture.h"
#include "support/log_capture.h"
#include "telemetry/aliyun_sls_helper.h"
#include "telemetry/event_tracking_helper.h"

namespace {
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// Once per process: mounts made from here on are seen by this process only.
bool ownMountNamespace() {
    static const bool done = [] {
        if (geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return done;
}

// A 64 KiB disk at `folder`, for the rest of the test process's namespace.
bool mountSmallDisk(const QString& folder) {
    QDir().mkpath(folder);
    return ::mount("lumora-test", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0;
}

// Takes every free byte of the disk at `folder`.
void fillDisk(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {}
    filler.write("f", 1);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct Writer {
    const char* name;
    // The file's folder under the support folder (mounted as the small disk).
    const char* folder;
    const char* file;
    // Writes new content to the file in `folder`; true when it says it did.
    std::function<bool(const QString& folder)> write;
};

class FullDisk : public ConfigFixture, public testing::WithParamInterface<Writer> {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        if (!ownMountNamespace()) GTEST_SKIP() << "needs root for a mount namespace of its own";
        init();
        disk = QDir(supportDir()).filePath(QString::fromLatin1(GetParam().folder));
        ASSERT_TRUE(mounted = mountSmallDisk(disk)) << std::strerror(errno);
    }
    void TearDown() override {
        if (mounted) ::umount2(disk.toLocal8Bit().constData(), MNT_DETACH);
        ConfigFixture::TearDown();
    }
    QString path() const { return QDir(disk).filePath(QString::fromLatin1(GetParam().file)); }

    QString disk;
    bool mounted = false;
};

TEST_P(FullDisk, KeepsThePreviousContentAndSaysSo) {
    const QByteArray previous = "the previous content, whole";
    TestEnv::writeFile(path(), previous);
    fillDisk(disk);
    LogCapture log;
    EXPECT_FALSE(GetParam().write(disk));
    EXPECT_EQ(TestEnv::readFile(path()), previous);
    // No half-written file beside it either.
    EXPECT_THAT(entries(disk), UnorderedElementsAre(QString::fromLatin1(GetParam().file), QStringLiteral("filler")));
    ASSERT_FALSE(log.messages(LogLevel::error).empty());
    EXPECT_THAT(log.messages(LogLevel::error).back().toStdString(),
                HasSubstr(QString::fromLatin1(GetParam().file).toStdString() + " is not written"));
}

// The same writes with room on the disk do replace the file.
TEST_P(FullDisk, WritesWholeWithRoom) {
    TestEnv::writeFile(path(), "the previous content, whole");
    EXPECT_TRUE(GetParam().write(disk));
    EXPECT_NE(TestEnv::readFile(path()), "the previous content, whole");
    EXPECT_THAT(entries(disk), ElementsAre(QString::fromLatin1(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FullDisk,
    testing::Values(
        Writer{"ConfigIni", "", "config.ini",
               [](const QString&) { return Config::setIniConfig(QStringLiteral("GAID"), QStringLiteral("g2"), true); }},
        Writer{"DeviceHash", "data", ".device.bin",
               [](const QString& folder) {
                   try {
                       return EventTrackingHelper::deviceHash(QString(), folder).size() == 32;
                   } catch (const std::exception&) {
                       return false;
                   }
               }},
        Writer{"Export", "exports", "map.bin",
               [](const QString& folder) {
                   return Async::waitFor(CommonHelper::saveFile(QByteArray("new map"), QDir(folder).filePath("map.bin")));
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// A kept crash record is a new file: a failed one leaves nothing, not an
// empty record that the next start would send.
TEST_F(ConfigFixture, KeptCrashRecordOnAFullDiskLeavesNoEmptyRecord) {
    if (!ownMountNamespace()) GTEST_SKIP() << "needs root for a mount namespace of its own";
    init();
    const QString folder = AliyunSLSHelper::keptFolder();
    ASSERT_TRUE(mountSmallDisk(folder)) << std::strerror(errno);
    TestEnv::writeFile(QDir(folder).filePath("earlier.json"), "an earlier record");
    fillDisk(folder);
    AliyunSLSHelper::instance().keepError(QStringLiteral("the program failed"), QStringLiteral("crash"));
    EXPECT_THAT(entries(folder), UnorderedElementsAre(QStringLiteral("earlier.json"), QStringLiteral("filler")));
    EXPECT_EQ(TestEnv::readFile(QDir(folder).filePath("earlier.json")), "an earlier record");
    ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
}
}  // namespace
