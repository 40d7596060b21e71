// The program installed with cmake --install, the tree then moved elsewhere,
// and the desktop entry's command started from there: it must find its
// plugin, provisioning and spell-check dictionaries beside itself (whatever
// folder the session names for the engine's dictionaries), load the page from
// the simulator, show a window of the class the entry names, and name its own
// frames in its start-up record as installed (stripped of all but its line
// tables).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "support/installation.h"
#include "support/journey.h"
#include "support/test_env.h"
#include "support/x_desktop.h"

namespace {

using InstalledProgram = Journey;

TEST_F(InstalledProgram, RunsFromAMovedPrefixWithItsOwnFilesAndLoadsThePage) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString moved = dir.filePath(QStringLiteral("elsewhere/lumora"));
    Installation::install(first);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    ASSERT_TRUE(QDir().rename(first, moved));

    const auto entry = Installation::desktopEntry(moved);
    ASSERT_FALSE(entry.value(QStringLiteral("Exec")).isEmpty())
        << "no Exec in " << Installation::desktopEntryPath(moved).toStdString();
    const QString command =
        QDir(moved).filePath(QStringLiteral("bin/") + Installation::desktopCommand(moved));
    program = std::make_unique<LumoraProcess>(TestEnv::freshDataHome(), command);
    // What a Debian 12 desktop session sets (Debian 13's engine looks there by
    // itself): the system's dictionaries, under names the program does not ask for.
    program->setEnvironment(QStringLiteral("QTWEBENGINE_DICTIONARIES_PATH"),
                            QStringLiteral("/usr/share/hunspell-bdic/"));
    startAndWaitForHome();

    const QString appDir = QDir(moved).filePath(QStringLiteral("libexec/lumora"));
    const auto maps =
        QString::fromUtf8(TestEnv::readFile(QStringLiteral("/proc/%1/maps").arg(program->pid())));
    EXPECT_TRUE(maps.contains(appDir + QStringLiteral("/libzr_common_plugin.so")))
        << "the plugin was not loaded from " << appDir.toStdString();
    // Typed into the page's search field (at the top of the first start's
    // window), a word is checked in the dictionary of the program's
    // language, which the engine reads from beside the program.
    const XDesktop::Window window = mainWindow();
    XDesktop::focus(window);
    XDesktop::click(XDesktop::geometry(window).topLeft() + QPoint(640, 32));
    XDesktop::key(window, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("space")});
    const QString dictionaries = appDir + QStringLiteral("/qtwebengine_dictionaries/");
    const QDir openFiles(QStringLiteral("/proc/%1/fd").arg(program->pid()));
    EXPECT_TRUE(waitUntil([&] {
        for (const QFileInfo& fd : openFiles.entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().startsWith(dictionaries) && fd.symLinkTarget().endsWith(u".bdic")) return true;
        return false;
    })) << "no dictionary open from " << dictionaries.toStdString();

    const QString windowClass = entry.value(QStringLiteral("StartupWMClass"));
    ASSERT_FALSE(windowClass.isEmpty());
    EXPECT_EQ(XDesktop::windowClass(mainWindow()).toStdString(), windowClass.toStdString());

    const auto trace = startRecordStackTrace();
    ASSERT_TRUE(trace) << "no start-up record at the log service";
    EXPECT_TRUE(trace->startsWith(u'\n') && trace->contains(QStringLiteral("/main.cpp:")))
        << "the installed program names its own frames: " << trace->toStdString();
}

}  // namespace
