// The tray as a user drives it: a right click opens the menu; About shows the
// dialog; Clear cache asks, ends the program, and the next start begins with
// empty cache and web data.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/journey.h"
#include "support/test_env.h"
#include "support/tray_host.h"

namespace {

class Tray : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped()) return;
        tray = std::make_unique<TrayHost>();
    }

    void chooseFromMenu(int position) { tray->chooseFromMenu(program->pid(), position); }

    std::unique_ptr<TrayHost> tray;
};

TEST_F(Tray, AboutOpensAndCloses) {
    startAndWaitForHome();
    const auto main = mainWindow();
    chooseFromMenu(1);
    const auto about = XDesktop::waitForNewWindow(program->pid(), {main}, QStringLiteral("^Lumora$"));
    ASSERT_TRUE(about.has_value()) << "no About dialog";
    EXPECT_LT(XDesktop::geometry(*about).width(), XDesktop::geometry(main).width()) << "a dialog, not the main window";
    XDesktop::key(*about, {QStringLiteral("Return")});
    EXPECT_TRUE(XDesktop::waitUntilClosed(*about, program->pid()));
    EXPECT_TRUE(program->running());
}

TEST_F(Tray, QuitEndsTheProgramWithCodeZero) {
    startAndWaitForHome();
    chooseFromMenu(4);
    ASSERT_TRUE(program->waitForExit()) << "Quit did not end the program";
    EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(Tray, ClearCacheEndsTheProgramAndTheNextStartWipesItsData) {
    startAndWaitForHome();
    // Marks that only a wipe removes.
    for (const auto* folder : {"cache", "webview"})
        TestEnv::writeFile(program->file(QStringLiteral("%1/mark").arg(QLatin1String(folder))), "x");

    chooseFromMenu(3);
    const auto dialog = XDesktop::waitForWindow(QStringLiteral("^Clear cache$"), program->pid());
    ASSERT_TRUE(dialog.has_value()) << "no clear-cache dialog";
    // The focus starts on Cancel, first in the row and the default; Tab moves it to Clear.
    XDesktop::key(*dialog, {QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(program->waitForExit()) << "Clear did not end the program";
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(ini().contains(QStringLiteral("ClearCache = true"))) << ini().toStdString();

    sim->clearRequests();
    startAndWaitForHome();
    for (const auto* folder : {"cache", "webview"})
        EXPECT_FALSE(QFile::exists(program->file(QStringLiteral("%1/mark").arg(QLatin1String(folder))))) << folder;
    EXPECT_TRUE(ini().contains(QStringLiteral("ClearCache = false"))) << ini().toStdString();
}

}  // namespace
