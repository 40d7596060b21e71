// The main window as it was left: moved and resized through the window
// manager's requests, it comes back there at the next start; a place kept for
// a screen that is gone, or larger than the screen, comes back centred on the
// primary screen; maximised stays maximised under a real window manager.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/journey.h"
#include "support/scoped_env.h"
#include "support/test_env.h"
#include "support/xvfb_display.h"

using namespace std::chrono_literals;

namespace {
const QRect kFirstStart{270, 115, 1380, 850};  // centred on the 1920 by 1080 screen

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        throw std::runtime_error((program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                                  QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The window's inner area on the screen, as the X server has it (under a
// window manager's frame too).
QRect innerArea(XDesktop::Window window) {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto number = [&](const char* label) {
        const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QString::fromUtf8(label)));
        return line.match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

// The same size at nearly the same place: a window manager with a frame may
// put the window a pixel off where it was asked to.
bool nearly(const QRect& a, const QRect& b) {
    return a.size() == b.size() && qAbs(a.x() - b.x()) <= 2 && qAbs(a.y() - b.y()) <= 2;
}

bool maximized(XDesktop::Window window) {
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                        QStringLiteral("_NET_WM_STATE")});
    return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

class WindowPlacement : public Journey {
protected:
    // Starts the program and waits until the launch window has given way to
    // the main window at `expected`.
    XDesktop::Window startAndWaitForMainWindow(const QRect& expected) {
        startAndWaitForHome();
        const auto window = mainWindow();
        EXPECT_TRUE(waitUntil([&] { return innerArea(window) == expected; }, 15s, 100ms))
            << "the main window is at " << rectText(innerArea(window)) << ", not " << rectText(expected);
        return window;
    }
    static std::string rectText(const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
};

TEST_F(WindowPlacement, MovedAndResizedComesBackThereAtTheNextStart) {
    auto window = startAndWaitForMainWindow(kFirstStart);
    EXPECT_FALSE(ini().contains(QStringLiteral("WindowGeometry"))) << "nothing is kept before the end";

    // What a window manager does for a hand that drags the border and the title bar.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("1500"), QStringLiteral("920")});
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(window),
                                    QStringLiteral("140"), QStringLiteral("70")});
    ASSERT_EQ(innerArea(window), QRect(140, 70, 1500, 920));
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
    XvfbDisplay display(1920, 1080, 96);
    // The test's own tools (xdotool, xprop, wmctrl) work on that display.
    ScopedEnv onDisplay;
    onDisplay.set("DISPLAY", display.name().toUtf8());
    QTemporaryDir wmHome;
    QProcess windowManager;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), wmHome.path());
    windowManager.setProcessEnvironment(env);
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("jwm"), {});
    ASSERT_TRUE(windowManager.waitForStarted());
    ASSERT_TRUE(waitUntil([] {
        QProcess check;
        check.start(QStringLiteral("wmctrl"), {QStringLiteral("-m")});
        return check.waitForFinished() && check.exitCode() == 0;
    }, 10s, 100ms)) << "the window manager did not come up";
    program->setEnvironment(QStringLiteral("DISPLAY"), display.name());

    TestEnv::writeFile(program->file(QStringLiteral("config.ini")), "[Main]\nWindowGeometry = 200,150,1400,900\n");
    startAndWaitForHome();
    auto window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return nearly(innerArea(window), QRect(200, 150, 1400, 900)); }, 15s, 100ms))
        << "the main window is at " << rectText(innerArea(window));
    EXPECT_FALSE(maximized(window));
    const QRect beneath = innerArea(window);

    // What the window manager does for the title bar's maximise button.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window),
                                   QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
    ASSERT_TRUE(waitUntil([&] { return maximized(window) && innerArea(window).width() > 1400; }, 10s, 100ms));
    program->stop();
    const QString kept = ini();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowMaximized = true\n"))) << kept.toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("\nWindowGeometry = %1,%2,1400,900\n").arg(beneath.x()).arg(beneath.y())))
        << "the place beneath the maximised window, " << rectText(beneath) << ", in " << kept.toStdString();

    sim->clearRequests();
    startAndWaitForHome();
    window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return maximized(window); }, 15s, 100ms)) << "the window came back not maximised";
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(window),
                                   QStringLiteral("-b"), QStringLiteral("remove,maximized_vert,maximized_horz")});
    EXPECT_TRUE(waitUntil([&] { return nearly(innerArea(window), beneath); }, 10s, 100ms))
        << "un-maximised, it is at " << rectText(innerArea(window)) << ", not near " << rectText(beneath);
    program->stop();
    windowManager.terminate();
    windowManager.waitForFinished();
}
}  // namespace
