// The desktop's file manager opens a folder: started with the path as its one
// argument and no shell, and never for a file or a path that is not there.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/async.h"
#include "os/file_manager.h"
#include "support/fake_file_manager.h"
#include "support/test_env.h"

namespace {
// A stand-in file manager first on PATH records each call.
class OpenDirectory : public testing::Test {
protected:
    QByteArray waitForLog() const { return files.waitForCalls(1); }
    FakeFileManager files;
    const QString log = files.logPath();
};

TEST_F(OpenDirectory, StartsTheFileManagerWithThePathAsOneArgument) {
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("with space; $(echo no)"));
    QDir().mkpath(path);
    Async::waitFor(FileManager::openDirectory(path));
    EXPECT_EQ(waitForLog(), ("1|" + path + "\n").toUtf8());
}

TEST_F(OpenDirectory, IgnoresFilesAndMissingPaths) {
    QTemporaryDir target;
    const QString file = target.filePath(QStringLiteral("f.txt"));
    TestEnv::writeFile(file, "x");
    Async::waitFor(FileManager::openDirectory(file));
    Async::waitFor(FileManager::openDirectory(target.filePath(QStringLiteral("missing"))));
    files.settle();
    EXPECT_FALSE(QFileInfo::exists(log));
}
}  // namespace
