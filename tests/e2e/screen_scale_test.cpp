// The program on a screen scaled to 200 %: the launch window, the main window
// and the sign-in pop-up keep their sizes in logical pixels, so they take
// twice as many on the X screen, and the pop-up is centred on it.
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/scoped_env.h"
#include "support/xvfb_display.h"

using namespace std::chrono_literals;

namespace {
// The window's area on the X screen, in the screen's own pixels.
QRect onScreen(XDesktop::Window window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    xwininfo.waitForFinished(10000);
    const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto number = [&](const char* label) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

using ScreenScale = Journey;

TEST_F(ScreenScale, WindowsKeepTheirLogicalSizesAtTwiceThePixels) {
    // A 3840 by 2160 screen whose X server states 96 DPI; the scale is Qt's
    // alone, so the native helper measures the screen in other pixels than the
    // program draws in.
    XvfbDisplay display(3840, 2160, 96);
    ScopedEnv onDisplay;
    onDisplay.set("DISPLAY", display.name().toUtf8());
    program->setEnvironment(QStringLiteral("DISPLAY"), display.name());
    program->setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));

    // The page is slow to come, so the launch window stays a moment.
    sim->setMode("web", "slow", "&delay_ms=3000");
    program->start();
    // Found again at every look: what counts is the window a user sees now.
    // 600 by 400, centred on the 1920 by 1080 logical screen.
    QRect launch;
    EXPECT_TRUE(waitUntil([&] { return (launch = onScreen(mainWindow())) == QRect(1320, 680, 1200, 800); }, 15s, 50ms))
        << "the launch window is at " << text(launch);
    const auto launchWindow = mainWindow();
    sim->setMode("web", "online");

    waitForShown("recent");
    // 1380 by 850 logical, centred.
    QRect main;
    EXPECT_TRUE(waitUntil([&] { return (main = onScreen(mainWindow())) == QRect(540, 230, 2760, 1700); }, 15s, 100ms))
        << "the main window is at " << text(main);
    // One window throughout: a launch window that gave way to another would
    // vanish for a moment, and whoever held it would hold a window that is gone.
    EXPECT_EQ(mainWindow(), launchWindow);

    XDesktop::key(mainWindow(), {QStringLiteral("ctrl+g")});
    const auto popup = XDesktop::waitForWindow(QStringLiteral("^Sign in with Google$"), program->pid());
    ASSERT_TRUE(popup.has_value()) << "no sign-in pop-up";
    // 500 by 700 logical, centred: (1920 - 500) / 2 = 710, (1080 - 700) / 2 = 190.
    QRect shown;
    EXPECT_TRUE(waitUntil([&] { return (shown = onScreen(*popup)) == QRect(1420, 380, 1000, 1400); }, 5s, 50ms))
        << text(shown);

    // The program's own account of its window, kept at the end, is in logical pixels.
    program->stop();
    EXPECT_TRUE(ini().contains(QStringLiteral("\nWindowGeometry = 270,115,1380,850\n"))) << ini().toStdString();
}
}  // namespace
