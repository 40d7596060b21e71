// One program per support folder: the lock, the request to show the running
// program's window, a stale lock of a killed program, and other folders.
#include "desktop/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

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

// Each request reaches the running program as it was given: a link with a
// line break or bytes of any kind stays one request, a link over the limit
// arrives cut just past it (so the program still refuses it).
TEST_F(SingleInstanceTest, EveryRequestReachesTheRunningProgramAsGiven) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    std::vector<InstanceRequest> received;
    first.setOnRequest([&](const InstanceRequest& request) { received.push_back(request); });

    using Kind = InstanceRequest::Kind;
    const QString overLong = QStringLiteral("lumora://a?") + QString(SingleInstance::kMaxLink, u'x');
    const std::vector<std::pair<InstanceRequest, InstanceRequest>> table{
        {{Kind::show, {}}, {Kind::show, {}}},
        {{Kind::about, {}}, {Kind::about, {}}},
        {{Kind::clearCache, {}}, {Kind::clearCache, {}}},
        {{Kind::openLink, QStringLiteral("lumora://app/docs/a?x=%20&y=1#n")},
         {Kind::openLink, QStringLiteral("lumora://app/docs/a?x=%20&y=1#n")}},
        {{Kind::openLink, QString::fromUtf8("lumora://a\nshow\r\n思维 %0A")},
         {Kind::openLink, QString::fromUtf8("lumora://a\nshow\r\n思维 %0A")}},
        {{Kind::openLink, overLong}, {Kind::openLink, overLong.left(SingleInstance::kMaxLink + 1)}},
    };
    for (const auto& [sent, expected] : table) {
        received.clear();
        auto later = std::async(std::launch::async, [path = folder.path(), request = sent] {
            return SingleInstance(path).activateRunning(2s, request);
        });
        ASSERT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
        EXPECT_TRUE(later.get());
        ASSERT_EQ(received.size(), 1u) << sent.link.left(40).toStdString();
        EXPECT_TRUE(received[0] == expected) << received[0].link.left(40).toStdString();
    }
}

// A line that is no request, or one too long, is not acted on.
TEST_F(SingleInstanceTest, WhatIsNoRequestIsNotActedOn) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int requests = 0;
    first.setOnRequest([&](const InstanceRequest&) { ++requests; });
    for (const QByteArray& line : {QByteArray("quit\n"), QByteArray("show"), QByteArray("open ") + QByteArray(400000, 'x') + '\n'}) {
        EXPECT_FALSE(SingleInstance::decode(line).has_value());
        auto later = std::async(std::launch::async, [name = SingleInstance::serverName(folder.path()), line] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000)) return QByteArray("no connection");
            socket.write(line);
            socket.waitForBytesWritten(2000);
            socket.waitForReadyRead(1000);
            return socket.readAll();
        });
        ASSERT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
        EXPECT_EQ(later.get(), QByteArray()) << line.left(20).toStdString();
    }
    EXPECT_EQ(requests, 0);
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

// Without a runtime folder the socket goes where only the user may enter.
struct Fallback {
    const char* name;
    bool longSupportPath;
};

class SingleInstanceWithoutRuntimeFolder : public SingleInstanceTest, public testing::WithParamInterface<Fallback> {
protected:
    void SetUp() override {
        env.set("XDG_RUNTIME_DIR", {});
        env.set("TMPDIR", temp.path().toUtf8());
        support = folder.path();
        // Deeper than a socket's address can reach.
        if (GetParam().longSupportPath) support += QStringLiteral("/") + QString(110, u'x') + QStringLiteral("/Corvane/Lumora");
        ASSERT_TRUE(QDir().mkpath(support));
    }
    // The folder a socket is expected in.
    QString expectedFolder() const {
        return GetParam().longSupportPath ? QDir(temp.path()).filePath(QStringLiteral("lumora-%1").arg(::getuid()))
                                          : QDir(support).filePath(QStringLiteral("run"));
    }

    QTemporaryDir temp;
    ScopedEnv env;
    QString support;
};

TEST_P(SingleInstanceWithoutRuntimeFolder, SocketLivesInAFolderOnlyTheUserMayEnter) {
    SingleInstance first(support);
    ASSERT_TRUE(first.claim());
    int shown = 0;
    first.setOnActivate([&] { ++shown; });

    const QString name = SingleInstance::serverName(support);
    EXPECT_EQ(QFileInfo(name).absolutePath(), expectedFolder());
    EXPECT_LE(QFile::encodeName(name).size(), 107) << "fits a socket's address";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(expectedFolder()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    auto later = std::async(std::launch::async, [this] { return SingleInstance(support).activateRunning(2s); });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_TRUE(later.get());
    EXPECT_EQ(shown, 1);
}

// A folder of the user's own that others could enter is closed before use.
TEST_P(SingleInstanceWithoutRuntimeFolder, OwnFolderOpenToOthersIsClosedFirst) {
    ASSERT_TRUE(QDir().mkpath(expectedFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(expectedFolder()).constData(), 0777), 0);
    SingleInstance first(support);
    ASSERT_TRUE(first.claim());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(expectedFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    auto later = std::async(std::launch::async, [this] { return SingleInstance(support).activateRunning(2s); });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_TRUE(later.get());
}

// The name is taken first by a link to a folder elsewhere: it is neither
// followed nor trusted.
TEST_P(SingleInstanceWithoutRuntimeFolder, LinkInPlaceOfTheFolderIsNeitherUsedNorTrusted) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), expectedFolder()));
    SingleInstance first(support);
    EXPECT_TRUE(first.claim()) << "the program still runs";
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_FALSE(SingleInstance(support).activateRunning(300ms));
}

// Another account made the folder first (as root the test can play that account).
TEST_P(SingleInstanceWithoutRuntimeFolder, FolderAnotherAccountMadeFirstIsNeitherUsedNorTrusted) {
    if (::getuid() != 0) GTEST_SKIP() << "making a folder for another account needs root";
    ASSERT_TRUE(QDir().mkpath(expectedFolder()));
    ASSERT_EQ(::chown(QFile::encodeName(expectedFolder()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(expectedFolder()).constData(), 0777), 0);
    // What the other account left there: a socket that answers as the program would.
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(SingleInstance::serverName(support)));
    int asked = 0;
    QObject::connect(&impostor, &QLocalServer::newConnection, [&] {
        ++asked;
        QLocalSocket* socket = impostor.nextPendingConnection();
        socket->write("ok\n");
        socket->flush();
    });

    SingleInstance first(support);
    EXPECT_TRUE(first.claim()) << "the program still runs";
    EXPECT_TRUE(impostor.isListening()) << "its socket was left alone";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(expectedFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "nothing was changed in another account's folder";
    auto later = std::async(std::launch::async, [this] { return SingleInstance(support).activateRunning(500ms); });
    EXPECT_TRUE(waitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }, 5s));
    EXPECT_FALSE(later.get());
    EXPECT_EQ(asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, SingleInstanceWithoutRuntimeFolder,
                         testing::Values(Fallback{"InTheSupportFolder", false}, Fallback{"ShortPathForADeepSupportFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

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
