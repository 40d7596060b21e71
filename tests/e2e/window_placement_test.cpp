// The main window as it was left: moved and resized through the window
// manager's requests, it comes back there at the next start; a place kept for
// a screen that is gone, or larger than the screen, comes back centred on the
// primary screen; maximised stays maximised under a real window manager.
#include <QProcess>
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/managed_desktop.h"
#include "support/test_env.h"

using namespace std::chrono_literals;

namespace {
const QRect kFirstStart{270, 115, 1380, 850};  // centred on the 1920 by 1080 screen

using Desktop = ManagedDesktop;

void xdotool(const QStringList& arguments) {
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
        throw std::runtime_error("xdotool " + arguments.join(u' ').toStdString() + " failed");
}

class WindowPlacement : public Journey {
protected:
    // Starts the program and waits until the launch window has given way to
    // the main window at `expected`.
    XDesktop::Window startAndWaitForMainWindow(const QRect& expected) {
        startAndWaitForHome();
        const auto window = mainWindow();
        EXPECT_TRUE(waitUntil([&] { return Desktop::innerArea(window) == expected; }, 15s, 100ms))
            << "the main window is at " << Desktop::text(Desktop::innerArea(window)) << ", not "
            << Desktop::text(expected);
        return window;
    }
};

TEST_F(WindowPlacement, MovedAndResizedComesBackThereAtTheNextStart) {
    auto window = startAndWaitForMainWindow(kFirstStart);
    EXPECT_FALSE(ini().contains(QStringLiteral("WindowGeometry"))) << "nothing is kept before the end";

    // What a window manager does for a hand that drags the border and the title bar.
    xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("1500"), QStringLiteral("920")});
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("140"), QStringLiteral("70")});
    ASSERT_EQ(Desktop::innerArea(window), QRect(140, 70, 1500, 920));
    program->stop();

    const QString kept = ini();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowGeometry = 140,70,1500,920\n"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowMaximized = false\n"))) << kept.toStdString();

    sim->clearRequests();
    startAndWaitForMainWindow(QRect(140, 70, 1500, 920));
}

struct KeptCase {
    const char* name;
    const char* kept;
    QRect expected;
};

class KeptForAnotherScreen : public WindowPlacement, public testing::WithParamInterface<KeptCase> {};

TEST_P(KeptForAnotherScreen, ComesBackCentredOnThePrimaryScreen) {
    TestEnv::writeFile(program->file(QStringLiteral("config.ini")),
                       QByteArray("[Main]\nWindowGeometry = ") + GetParam().kept + "\nWindowMaximized = false\n");
    startAndWaitForMainWindow(GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptForAnotherScreen,
    testing::Values(KeptCase{"ScreenThatIsGone", "2300,200,1400,900", {260, 90, 1400, 900}},
                    KeptCase{"LargerThanTheScreen", "-40,-20,2400,1300", {0, 0, 1920, 1080}}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// Under a real window manager (JWM, with its frame and panel): maximised is
// kept with the place the window goes back to.
TEST_F(WindowPlacement, MaximisedStaysMaximisedWithItsPlaceBeneath) {
    Desktop desktop(1920, 1080);
    program->setEnvironment(QStringLiteral("DISPLAY"), desktop.name());

    TestEnv::writeFile(program->file(QStringLiteral("config.ini")), "[Main]\nWindowGeometry = 200,150,1400,900\n");
    startAndWaitForHome();
    auto window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return Desktop::nearly(Desktop::innerArea(window), QRect(200, 150, 1400, 900)); },
                          15s, 100ms))
        << "the main window is at " << Desktop::text(Desktop::innerArea(window));
    EXPECT_FALSE(Desktop::isMaximized(window));
    const QRect beneath = Desktop::innerArea(window);

    Desktop::maximize(window, true);
    ASSERT_TRUE(waitUntil([&] { return Desktop::isMaximized(window) && Desktop::innerArea(window).width() > 1400; },
                          10s, 100ms));
    program->stop();
    const QString kept = ini();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowMaximized = true\n"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowGeometry = %1,%2,1400,900\n").arg(beneath.x()).arg(beneath.y())))
        << "the place beneath the maximised window, " << Desktop::text(beneath) << ", in " << kept.toStdString();

    sim->clearRequests();
    startAndWaitForHome();
    window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return Desktop::isMaximized(window); }, 15s, 100ms))
        << "the window came back not maximised";
    Desktop::maximize(window, false);
    EXPECT_TRUE(waitUntil([&] { return Desktop::nearly(Desktop::innerArea(window), beneath); }, 10s, 100ms))
        << "un-maximised, it is at " << Desktop::text(Desktop::innerArea(window)) << ", not near "
        << Desktop::text(beneath);
    program->stop();
}
}  // namespace
