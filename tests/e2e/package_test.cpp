// The Debian package that cpack makes from the test build (the CTest fixture
// e2e_package_build): lintian, the desktop and AppStream validators, and an
// installation into a throwaway root with dpkg --root, where the files must
// lie where the desktop entry and the program's loader look for them, and
// from where the program runs and names its own frames in its records.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include "support/installation.h"
#include "support/journey.h"
#include "support/test_env.h"

namespace {
using Installation::run;

QString packagePath() {
    const QDir dir(QStringLiteral(LUMORA_TEST_PACKAGE_DIR));
    const auto debs =
        dir.entryList({QStringLiteral("lumora_" LUMORA_APP_VERSION "_*.deb")}, QDir::Files);
    return debs.size() == 1 ? dir.filePath(debs.first()) : QString();
}

// An empty root with dpkg's database, the package installed into it. Nothing
// the package depends on is there, hence --force-depends.
void installInto(const QString& root, const QString& deb) {
    for (const auto* sub :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"})
        QDir().mkpath(QDir(root).filePath(QString::fromLatin1(sub)));
    TestEnv::writeFile(QDir(root).filePath(QStringLiteral("var/lib/dpkg/status")), {});
    const auto result = run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + root,
                                                     QStringLiteral("--force-depends,not-root"),
                                                     QStringLiteral("--install"), deb});
    if (result.exitCode != 0)
        throw std::runtime_error("dpkg --install failed:\n" + result.output.toStdString());
}

class Package : public testing::Test {
protected:
    static void SetUpTestSuite() {
        deb = new QString(packagePath());
        if (deb->isEmpty()) return;
        root = new QTemporaryDir();
        installInto(root->path(), *deb);
    }
    static void TearDownTestSuite() {
        delete root;
        delete deb;
        root = nullptr;
        deb = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(deb->isEmpty())
            << "no lumora_" LUMORA_APP_VERSION "_*.deb in " LUMORA_TEST_PACKAGE_DIR;
    }
    static QString usr() { return root->filePath(QStringLiteral("usr")); }
    static QString field(const QString& name) {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), *deb, name})
            .output.trimmed();
    }

    static inline QString* deb = nullptr;
    static inline QTemporaryDir* root = nullptr;
};

TEST_F(Package, LintianFindsNoErrorsOrWarnings) {
    const auto result = run(QStringLiteral("lintian"),
                            {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), *deb},
                            std::chrono::minutes(5));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST_F(Package, DesktopEntryAndMetainfoPassTheirValidators) {
    const auto entry =
        run(QStringLiteral("desktop-file-validate"), {Installation::desktopEntryPath(usr())});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    EXPECT_EQ(entry.output.trimmed(), QString())
        << "hints or warnings: " << entry.output.toStdString();
    const auto metainfo = run(QStringLiteral("appstreamcli"),
                              {QStringLiteral("validate"), QStringLiteral("--no-net"),
                               QStringLiteral("--pedantic"), Installation::metainfoPath(usr())});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
    EXPECT_FALSE(metainfo.output.contains(
        QRegularExpression(QStringLiteral("^[EWIP]: "), QRegularExpression::MultilineOption)))
        << metainfo.output.toStdString();
}

TEST_F(Package, FilesLieWhereTheEntryAndTheLoaderLook) {
    const auto entry = Installation::desktopEntry(usr());
    ASSERT_FALSE(entry.isEmpty()) << "no desktop entry at "
                                  << Installation::desktopEntryPath(usr()).toStdString();

    // The entry's command is on the PATH and leads to the program, inside the root.
    const QFileInfo command(
        QDir(usr()).filePath(QStringLiteral("bin/") + Installation::desktopCommand(usr())));
    ASSERT_TRUE(command.isSymLink()) << command.filePath().toStdString();
    const QFileInfo program(command.canonicalFilePath());
    EXPECT_EQ(program.filePath(), QDir(usr()).filePath(QStringLiteral("libexec/lumora/lumora")));
    EXPECT_TRUE(program.isExecutable());

    // Beside the program: the plugin with its export, and the provisioning the build was made with.
    QLibrary plugin(program.dir().filePath(QStringLiteral("zr_common_plugin")));
    EXPECT_TRUE(plugin.resolve("ZrCommonPluginCApiRegisterWithRegistrar"))
        << plugin.errorString().toStdString();
    EXPECT_EQ(TestEnv::readFile(program.dir().filePath(QStringLiteral("provisioning.json"))),
              TestEnv::readFile(QStringLiteral(LUMORA_BINARY_DIR "/provisioning.json")));
    // The spell-check dictionaries the build made, in the folder beside the
    // program where the engine looks: every one of them, as made.
    const QDir built(QStringLiteral(LUMORA_BINARY_DIR "/qtwebengine_dictionaries"));
    const QStringList dictionaries = built.entryList({QStringLiteral("*.bdic")}, QDir::Files, QDir::Name);
    EXPECT_EQ(dictionaries.size(), 8) << dictionaries.join(u' ').toStdString();
    const QDir installed(program.dir().filePath(QStringLiteral("qtwebengine_dictionaries")));
    EXPECT_EQ(installed.entryList(QDir::Files, QDir::Name), dictionaries);
    for (const QString& name : dictionaries)
        EXPECT_TRUE(TestEnv::readFile(installed.filePath(name)) == TestEnv::readFile(built.filePath(name)))
            << name.toStdString();
    // With them, the copyright file of each hunspell package they were made from.
    const QDir notices(QDir(usr()).filePath(QStringLiteral("share/doc/lumora/dictionaries")));
    const QStringList packages = notices.entryList(QDir::Files);
    EXPECT_EQ(packages.size(), 8) << packages.join(u' ').toStdString();
    for (const QString& package : packages) {
        EXPECT_TRUE(package.startsWith(u"hunspell-")) << package.toStdString();
        EXPECT_TRUE(TestEnv::readFile(notices.filePath(package)).contains("icens")) << package.toStdString();
    }

    // The entry's icon in the hicolor theme, each file at the size its folder names.
    const QString icon = entry.value(QStringLiteral("Icon"));
    EXPECT_EQ(icon, Installation::kAppId);
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = QDir(usr()).filePath(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        EXPECT_EQ(QImageReader(path).size(), QSize(size, size)) << path.toStdString();
    }

    // The AppStream component launches this entry.
    const auto metainfo = QString::fromUtf8(TestEnv::readFile(Installation::metainfoPath(usr())));
    EXPECT_TRUE(
        metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>")
                              .arg(Installation::kAppId)))
        << metainfo.toStdString();
}

// xdg-open hands lumora: links to the entry's command with the link as its
// argument; launchers offer the tray's About and Clear cache on the entry.
TEST_F(Package, EntryHandlesLumoraLinksAndOffersTheTraysActions) {
    const auto entry = Installation::desktopEntry(usr());
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("lumora %u"));
    EXPECT_TRUE(entry.value(QStringLiteral("MimeType")).split(u';').contains(QStringLiteral("x-scheme-handler/lumora")))
        << entry.value(QStringLiteral("MimeType")).toStdString();
    const QString text = QString::fromUtf8(TestEnv::readFile(Installation::desktopEntryPath(usr())));
    for (const auto* action : {"about", "clear-cache"}) {
        EXPECT_TRUE(entry.value(QStringLiteral("Actions")).split(u';').contains(QLatin1String(action))) << action;
        EXPECT_TRUE(text.contains(QStringLiteral("[Desktop Action %1]\nName=").arg(QLatin1String(action)))) << action;
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=lumora --%1\n").arg(QLatin1String(action)))) << action;
    }
}

TEST_F(Package, DependsOnWhatItLinksAndOnTheEngineHelper) {
    const QString depends = field(QStringLiteral("Depends"));
    for (const auto* package : {"libc6", "libqt6widgets6", "libqt6webenginecore6 ",
                                "libqt6webenginecore6-bin", "libsqlite3-0", "libssl3"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(package)))
            << package << " missing from: " << depends.toStdString();
}

// The installed program's --version names the engine it runs on: the Qt
// WebEngine that dpkg installed, and the Chromium that the engine's pages
// name in their user agent.
TEST_F(Package, VersionNamesTheInstalledEngine) {
    const auto result = run(QDir(usr()).filePath(QStringLiteral("bin/lumora")), {QStringLiteral("--version")});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << result.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Lumora " LUMORA_APP_VERSION));
    const auto engine = QRegularExpression(QStringLiteral(
        R"(^Qt WebEngine (\d+\.\d+\.\d+) \(Chromium (\d+(?:\.\d+){3}), security patches of (\d+(?:\.\d+){3})\)$)"))
                            .match(lines[1]);
    ASSERT_TRUE(engine.hasMatch()) << lines[1].toStdString();

    // Debian's version of the library: upstream version, then "-" or "+".
    const QString installed = run(QStringLiteral("dpkg-query"), {QStringLiteral("--show"),
                                                                 QStringLiteral("--showformat=${Version}"),
                                                                 QStringLiteral("libqt6webenginecore6")})
                                  .output.trimmed();
    EXPECT_TRUE(installed.startsWith(engine.captured(1) + u'-') || installed.startsWith(engine.captured(1) + u'+'))
        << "dpkg has libqt6webenginecore6 " << installed.toStdString();
    const QString agent = QWebEngineProfile::defaultProfile()->httpUserAgent();
    EXPECT_TRUE(agent.contains(QStringLiteral(" Chrome/") + engine.captured(2) + u' ')) << agent.toStdString();
}

TEST_F(Package, RecommendsWhatItUsesWithoutLinking) {
    // xdg-open for web addresses, Qt's translations of its own buttons and dialogs.
    const QString recommends = field(QStringLiteral("Recommends"));
    for (const auto* package : {"xdg-utils", "qt6-translations-l10n"})
        EXPECT_TRUE(recommends.contains(QString::fromLatin1(package)))
            << package << " missing from: " << recommends.toStdString();
}

TEST_F(Package, ReleaseNotesNameThePackageVersion) {
    const QString version = field(QStringLiteral("Version"));
    EXPECT_EQ(version, QStringLiteral(LUMORA_APP_VERSION));

    const auto metainfo = QString::fromUtf8(TestEnv::readFile(Installation::metainfoPath(usr())));
    const auto release =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(metainfo);
    EXPECT_EQ(release.captured(1), version) << "the newest AppStream release";

    QTemporaryDir dir;
    const QString changelog = dir.filePath(QStringLiteral("changelog"));
    const auto unzipped =
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$1\" > \"$2\""), QStringLiteral("sh"),
             QDir(usr()).filePath(QStringLiteral("share/doc/lumora/changelog.gz")), changelog});
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.output.toStdString();
    const auto parsed =
        run(QStringLiteral("dpkg-parsechangelog"),
            {QStringLiteral("-l"), changelog, QStringLiteral("-S"), QStringLiteral("Version")});
    EXPECT_EQ(parsed.output.trimmed(), version) << "the newest changelog entry";
}

TEST_F(Package, PurgeRemovesItsFilesAndLeavesTheUsersData) {
    QTemporaryDir other;
    installInto(other.path(), *deb);
    const QString config =
        other.filePath(QStringLiteral("home/mira/.local/share/Corvane/Lumora/config.ini"));
    TestEnv::writeFile(config, "[Main]\nLanguage=English\n");

    const auto purge =
        run(QStringLiteral("dpkg"), {QStringLiteral("--root=") + other.path(),
                                     QStringLiteral("--purge"), QStringLiteral("lumora")});
    ASSERT_EQ(purge.exitCode, 0) << purge.output.toStdString();
    QStringList left;
    for (QDirIterator it(other.filePath(QStringLiteral("usr")), QDir::Files | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    EXPECT_EQ(TestEnv::readFile(config), QByteArray("[Main]\nLanguage=English\n"));
}

// The packaged program against the simulator: stripped as packaged, it
// still names the lines of its own code in its start-up record.
using PackagedProgram = Journey;

TEST_F(PackagedProgram, StartRecordNamesItsOwnLines) {
    const QString deb = packagePath();
    ASSERT_FALSE(deb.isEmpty()) << "no lumora_" LUMORA_APP_VERSION "_*.deb in " LUMORA_TEST_PACKAGE_DIR;
    QTemporaryDir root;
    installInto(root.path(), deb);
    program = std::make_unique<LumoraProcess>(TestEnv::freshDataHome(), root.filePath(QStringLiteral("usr/bin/lumora")));
    program->start();

    const auto trace = startRecordStackTrace();
    ASSERT_TRUE(trace) << "no start-up record at the log service";
    EXPECT_TRUE(trace->startsWith(u'\n') && trace->contains(QStringLiteral("/main.cpp:")))
        << "the packaged program names its own frames: " << trace->toStdString();
}

}  // namespace
