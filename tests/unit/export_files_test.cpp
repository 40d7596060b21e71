// The files of exports in flight on a real file system: names cut to fit a
// folder with room for a temporary suffix, the move under the chosen name
// (with the plain reason when it cannot be made), and what an ended run left.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "home/controller.h"
#include "home/export_files.h"
#include "support/config_fixture.h"
#include "support/fake_home_dialogs.h"
#include "support/test_env.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString repeated(const char* text, int times) { return QString::fromUtf8(text).repeated(times); }

struct LongName {
    const char* name;
    QString given;
    QString extension;  // kept, with its dot
};

class FittedNames : public testing::TestWithParam<LongName> {};

TEST_P(FittedNames, FitWithRoomForTheTemporarySuffixAtACharacterBoundary) {
    const QString& given = GetParam().given;
    const QString fitted = ExportFiles::fitName(given);
    const int room = ExportFiles::maxNameLength - ExportFiles::temporarySuffixRoom;
    EXPECT_LE(ExportFiles::nameLength(fitted), room);
    EXPECT_LE(ExportFiles::nameLength(fitted + QStringLiteral(".download")), ExportFiles::maxNameLength);
    ASSERT_TRUE(fitted.endsWith(GetParam().extension)) << fitted.toStdString();
    const QString base = fitted.chopped(GetParam().extension.size());
    ASSERT_TRUE(given.startsWith(base));
    // Cut between whole characters, and no shorter than it must be.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, given);
    boundaries.setPosition(base.size());
    EXPECT_TRUE(boundaries.isAtBoundary());
    const qsizetype next = boundaries.toNextBoundary();
    EXPECT_GT(ExportFiles::nameLength(given.left(next) + GetParam().extension), room);
    // As valid text: an encoder would have dropped half a character.
    EXPECT_EQ(QString::fromUtf8(fitted.toUtf8()), fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FittedNames,
    testing::Values(
        LongName{"Chinese82", repeated("思维导图", 20) + QStringLiteral("导图.md"), QStringLiteral(".md")},
        LongName{"Chinese200", repeated("最近的思维导图", 30) + QStringLiteral(".png"), QStringLiteral(".png")},
        LongName{"Japanese", repeated("マインドマップ", 13) + QStringLiteral(".pdf"), QStringLiteral(".pdf")},
        LongName{"Ascii300", repeated("a", 300) + QStringLiteral(".xlsx"), QStringLiteral(".xlsx")},
        LongName{"MixedAtTheEdge", repeated("x", 240) + QStringLiteral("图图图.md"), QStringLiteral(".md")},
        LongName{"FlagsAndMarks", repeated("🇯🇵e\u0301", 40) + QStringLiteral(".svg"), QStringLiteral(".svg")},
        LongName{"NoExtension", repeated("无扩展名", 30), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedNames, ShortNamesStayAsTheyAre) {
    for (const QString& name : {QStringLiteral("map.png"), repeated("图", 81) + QStringLiteral(".md")})
        EXPECT_EQ(ExportFiles::fitName(name), name);
    const QString exactlyRoom = repeated("a", 243) + QStringLiteral(".md");
    EXPECT_EQ(ExportFiles::fitName(exactlyRoom), exactlyRoom);
}

class ExportFilesTest : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
    }
    QString staged(const QByteArray& content) {
        const QString temporary = ExportFiles::newTemporary();
        TestEnv::writeFile(temporary, content);
        return temporary;
    }
    QTemporaryDir target;
};

TEST_F(ExportFilesTest, CompleteFileReplacesTheChosenOneUnderAFullLengthName) {
    // 85 Chinese characters: 255 bytes, with no room for any suffix at all.
    for (const QString& name : {repeated("图", 85), repeated("a", 251) + QStringLiteral(".png")}) {
        ASSERT_EQ(ExportFiles::nameLength(name), 255);
        const QString path = QDir(target.path()).filePath(name);
        TestEnv::writeFile(path, "the user's older file");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString temporary = staged("the new export");
        ASSERT_TRUE(QFileInfo(temporary).permissions() & QFile::ReadOther);
        QString reason;
        ASSERT_TRUE(ExportFiles::place(temporary, path, &reason)) << reason.toStdString();
        EXPECT_EQ(TestEnv::readFile(path), "the new export");
        // The replaced file's permissions stay.
        EXPECT_FALSE(QFileInfo(path).permissions() & QFile::ReadOther);
        EXPECT_FALSE(QFile::exists(temporary));
        ExportFiles::release(temporary);
    }
    EXPECT_EQ(entries(target.path()).size(), 2);
}

struct Refusal {
    const char* name;
    QString relativePath;
    const char* reason;
};

class RefusedPlaces : public ExportFilesTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedPlaces, SayPlainlyWhyAndLeaveTheFolderAsItWas) {
    const QString path = QDir(target.path()).filePath(GetParam().relativePath);
    const QString temporary = staged("content");
    QString reason;
    EXPECT_FALSE(ExportFiles::place(temporary, path, &reason));
    QString expected = QString::fromUtf8(GetParam().reason);
    if (expected.contains(QStringLiteral("%1"))) expected = expected.arg(QFileInfo(path).absolutePath());
    EXPECT_EQ(reason, expected);
    EXPECT_THAT(entries(target.path()), IsEmpty());
    EXPECT_TRUE(QFile::exists(temporary));
    ExportFiles::release(temporary);
    EXPECT_THAT(entries(ExportFiles::folder()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPlaces,
    testing::Values(Refusal{"NameOver255Bytes", repeated("图", 86), "The file name is too long. Please choose a shorter name."},
                    Refusal{"FolderGone", QStringLiteral("removed/map.png"), "The folder %1 does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

bool mountTmpfs(const QString& path, const QString& options) {
    QDir().mkpath(path);
    return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                      options, QStringLiteral("lumora-test"), path}) == 0;
}

TEST_F(ExportFilesTest, AnotherDisksFolderGetsTheFileWholeOrNothing) {
    const QString disk = target.filePath(QStringLiteral("disk"));
    if (!mountTmpfs(disk, QStringLiteral("size=64k")))
        GTEST_SKIP() << "mounting a small tmpfs needs scripts/sim-env's mount namespace";
    const QString name = repeated("图", 85);
    const QString fits = QDir(disk).filePath(name);
    TestEnv::writeFile(fits, "old");
    QString reason;
    EXPECT_TRUE(ExportFiles::place(staged(QByteArray(20000, 'a')), fits, &reason)) << reason.toStdString();
    EXPECT_EQ(TestEnv::readFile(fits), QByteArray(20000, 'a'));
    EXPECT_THAT(entries(ExportFiles::folder()), IsEmpty());

    const QString tooBig = QDir(disk).filePath(QStringLiteral("big.bin"));
    const QString temporary = staged(QByteArray(200000, 'b'));
    EXPECT_FALSE(ExportFiles::place(temporary, tooBig, &reason));
    EXPECT_EQ(reason, QStringLiteral("There is not enough free space on the disk."));
    EXPECT_THAT(entries(disk), ElementsAre(name));
    ExportFiles::release(temporary);
    EXPECT_THAT(entries(ExportFiles::folder()), IsEmpty());
    QProcess::execute(QStringLiteral("umount"), {disk});
}

// The page chose the bytes: whatever file an export writes or replaces, on
// this disk or another, it is never one that runs.
class RunnableFiles : public ExportFilesTest, public testing::WithParamInterface<bool> {};

TEST_P(RunnableFiles, LoseTheirExecuteBitsAndKeepTheRest) {
    QString folder = target.path();
    if (GetParam()) {
        folder = target.filePath(QStringLiteral("disk"));
        if (!mountTmpfs(folder, QStringLiteral("size=64k")))
            GTEST_SKIP() << "mounting a small tmpfs needs scripts/sim-env's mount namespace";
    }
    constexpr QFile::Permissions kRun = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    const QString script = QDir(folder).filePath(QStringLiteral("start.sh"));
    TestEnv::writeFile(script, "#!/bin/sh\necho the user's script\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | kRun);
    const QString fresh = QDir(folder).filePath(QStringLiteral("x.desktop"));
    for (const QString& path : {script, fresh}) {
        const QString temporary = staged("#!/bin/sh\necho the page's bytes\n");
        // Even a temporary that came runnable.
        QFile::setPermissions(temporary, QFile::permissions(temporary) | kRun);
        QString reason;
        ASSERT_TRUE(ExportFiles::place(temporary, path, &reason)) << reason.toStdString();
        EXPECT_EQ(TestEnv::readFile(path), "#!/bin/sh\necho the page's bytes\n");
        EXPECT_EQ(QFile::permissions(path) & kRun, QFile::Permissions()) << path.toStdString();
        ExportFiles::release(temporary);
    }
    constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(script) & kReadWrite, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    if (GetParam()) QProcess::execute(QStringLiteral("umount"), {folder});
}

INSTANTIATE_TEST_SUITE_P(Disks, RunnableFiles, testing::Bool(),
                         [](const auto& info) { return info.param ? "AnotherDisk" : "SameDisk"; });

TEST_F(ExportFilesTest, LeftoversOfAnEndedRunGoAndNothingElse) {
    const QString folder = ExportFiles::folder();
    // What a run ended mid-export leaves: the engine's partial file, a
    // complete one never moved, and a copy into another folder begun.
    TestEnv::writeFile(QDir(folder).filePath(QStringLiteral("0123456789abcdef.download")), "partial");
    TestEnv::writeFile(QDir(folder).filePath(QStringLiteral("fedcba9876543210")), "complete");
    const QString part = target.filePath(QStringLiteral(".lumora-0123456789ab.part"));
    TestEnv::writeFile(part, "half a copy");
    TestEnv::writeFile(QDir(folder).filePath(QStringLiteral("0011223344556677.place")), part.toUtf8());
    // The user's own files, named alike, and a record pointing at one.
    const QStringList users{QStringLiteral("map.png.download"), QStringLiteral(".lumora-aaaaaaaaaaaa.part"),
                            QStringLiteral("notes.txt")};
    for (const QString& name : users) TestEnv::writeFile(target.filePath(name), "the user's");
    TestEnv::writeFile(QDir(folder).filePath(QStringLiteral("7766554433221100.place")),
                       target.filePath(QStringLiteral("notes.txt")).toUtf8());
    // An export of this run, still going.
    const QString running = staged("still being written");
    TestEnv::writeFile(running + QStringLiteral(".download"), "part");

    // The next start.
    HomePageController(std::make_shared<FakeDialogs>()).init();

    EXPECT_THAT(entries(folder), ElementsAre(QFileInfo(running).fileName(), QFileInfo(running).fileName() + ".download"));
    EXPECT_THAT(entries(target.path()), ElementsAre(users[1], users[0], users[2]));
    for (const QString& name : users) EXPECT_EQ(TestEnv::readFile(target.filePath(name)), "the user's");
    ExportFiles::release(running);
    EXPECT_THAT(entries(folder), IsEmpty());
}
}  // namespace
