// What the program relies on from the file system, on a real folder: a name's
// length counted as the folder's limit counts it, paths with any characters
// handed to the standard library, and which files are hidden.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

#include "os/file_system.h"
#include "support/test_env.h"

namespace {
constexpr int kLimit = 255;  // of every file system a temporary folder lives on here

struct Character {
    const char* label;
    QString text;
    int length;  // as the file system counts it
};

class NameLength : public testing::TestWithParam<Character> {};

// A name of exactly the limit, as counted, is created; one character more is
// refused. Counting anything but what the file system counts fails one side.
TEST_P(NameLength, IsWhatTheFoldersLimitCounts) {
    const QString& character = GetParam().text;
    EXPECT_EQ(FileSystem::nameLength(character), GetParam().length);
    QString name;
    while (FileSystem::nameLength(name + character) <= kLimit) name += character;
    while (FileSystem::nameLength(name) < kLimit) name += u'a';
    ASSERT_EQ(FileSystem::nameLength(name), kLimit);
    QTemporaryDir dir;
    QFile fits(dir.filePath(name));
    EXPECT_TRUE(fits.open(QIODevice::WriteOnly)) << fits.errorString().toStdString();
    QFile tooLong(dir.filePath(name + character));
    EXPECT_FALSE(tooLong.open(QIODevice::WriteOnly));
}

INSTANTIATE_TEST_SUITE_P(Characters, NameLength,
                         testing::Values(Character{"Ascii", QStringLiteral("a"), 1},
                                         Character{"Latin", QStringLiteral("é"), 2},
                                         Character{"Chinese", QStringLiteral("图"), 3},
                                         Character{"OutsideTheBasicPlane", QStringLiteral("😀"), 4},
                                         Character{"LetterWithMark", QStringLiteral("e\u0301"), 3}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NativePath, ReachesTheFileQtNames) {
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("plain.txt"), QStringLiteral("思维导图 é.md"),
                                QStringLiteral("with space; $(echo no)"), QStringLiteral("🇯🇵e\u0301.svg")}) {
        const QString path = dir.filePath(name);
        std::ofstream(FileSystem::nativePath(path), std::ios::binary) << "written by the standard library";
        EXPECT_EQ(TestEnv::readFile(path), "written by the standard library") << name.toStdString();
    }
}

TEST(Hide, AnswersWhetherTheFileIsHiddenAndLeavesItAsItIs) {
    QTemporaryDir dir;
    for (const auto& [name, hidden] : {std::pair{".device.bin", true}, std::pair{"device.bin", false}}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        TestEnv::writeFile(path, "content");
        EXPECT_EQ(FileSystem::hide(path), hidden) << name;
        EXPECT_EQ(QFileInfo(path).isHidden(), hidden) << name;
        EXPECT_EQ(TestEnv::readFile(path), "content") << name;
    }
}
}  // namespace
