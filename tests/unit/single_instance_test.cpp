// One program per support folder: the lock, the request to show the running
// program's window, a stale lock of a killed program, and other folders.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <memory>
#include <thread>

#include "support/event_loop.h"
#include "support/scoped_env.h"
#include "support/test_env.h"

namespace {
using namespace std::chrono_literals;

class SingleInstanceTest : public testing::Test {
protected:
    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, LaterStartAsksTheRunningProgramToShowItself) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int shown = 0;
    first.setOnActivate([&] { ++shown; });

    // The later start runs in a process of its own; here a thread stands in for it.
    auto later = std::async(std::launch::async, [path = folder.path()] {
        SingleInstance second(path);
        const bool claimed = second.claim();
        return std::pair{claimed, second.activateRunning(2s)};
    });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    const auto [claimed, answered] = later.get();
    EXPECT_FALSE(claimed);
    EXPECT_TRUE(answered);
    EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, TheSocketLivesInTheUsersRuntimeFolder) {
    QTemporaryDir runtime;
    ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    const QStringList sockets = QDir(runtime.path()).entryList(QDir::System | QDir::NoDotAndDotDot);
    auto later = std::async(std::launch::async, [path = folder.path()] { return SingleInstance(path).activateRunning(2s); });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_TRUE(later.get());
    ASSERT_EQ(sockets.size(), 1);
    EXPECT_TRUE(sockets[0].startsWith(QStringLiteral("lumora-")));
}

// A program that is ending still holds the lock but no longer answers; a
// start made then runs once the lock is free instead of ending unseen.
TEST_F(SingleInstanceTest, StartWhileTheRunningProgramEndsRunsOnceItHasGone) {
    auto ending = std::make_unique<QLockFile>(QDir(folder.path()).filePath(SingleInstance::lockFileName()));
    ASSERT_TRUE(ending->tryLock(0));

    SingleInstance later(folder.path());
    EXPECT_FALSE(later.claim());
    EXPECT_FALSE(later.activateRunning(200ms));
    auto release = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(300ms);
        ending.reset();
    });
    EXPECT_TRUE(later.claim(3s));
    release.get();
}

// The first start meets a folder that is not there yet, reached through a link.
TEST_F(SingleInstanceTest, FolderCreatedAfterTheFirstStartBeganIsFoundThroughALink) {
    const QString real = QDir(folder.path()).filePath(QStringLiteral("real"));
    const QString linked = QDir(folder.path()).filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, linked));
    const QString support = QDir(linked).filePath(QStringLiteral("Corvane/Lumora"));
    SingleInstance first(support);
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_TRUE(first.claim());
    int shown = 0;
    first.setOnActivate([&] { ++shown; });

    auto later = std::async(std::launch::async, [support] { return SingleInstance(support).activateRunning(2s); });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_TRUE(later.get());
    EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, NobodyToAskIsNoAnswer) {
    SingleInstance alone(folder.path());
    EXPECT_FALSE(alone.activateRunning(200ms));
}

TEST_F(SingleInstanceTest, LockOfAKilledProgramIsTakenOver) {
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // What QLockFile writes: pid, application name, host name.
    TestEnv::writeFile(QDir(folder.path()).filePath(SingleInstance::lockFileName()),
                       QByteArray::number(pid) + "\nlumora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
}

TEST_F(SingleInstanceTest, OtherFoldersRunSideBySide) {
    QTemporaryDir other;
    SingleInstance first(folder.path());
    SingleInstance second(other.path());
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(second.claim());
    EXPECT_NE(SingleInstance::serverName(folder.path()), SingleInstance::serverName(other.path()));
}

TEST_F(SingleInstanceTest, FolderWhereNoLockCanBeWrittenDoesNotStopTheStart) {
    const QString file = QDir(folder.path()).filePath(QStringLiteral("not-a-folder"));
    TestEnv::writeFile(file, "x");
    SingleInstance instance(file);
    EXPECT_TRUE(instance.claim());
}
}  // namespace
