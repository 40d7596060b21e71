/*
 * Checks the window manager against real Qt windows and, for stacking, against what the X server
 * reports on top. Each test gets a fresh manager from the fixture, whose window() initialises it
 * on demand; run() drives one task and then lets Qt handle its events, so the state can be read on
 * the next line. Where the X server has to catch up, the tests poll with waitUntil instead.
 */
#include "os/qt_window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QOpenGLWidget>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "base/async.h"
#include "support/event_loop.h"
#include "support/process_exit_recorder.h"
#include "support/x_desktop.h"

namespace {
// Runs a task of the window manager to its end (they finish without waiting).
void run(QCoro::Task<> task) {
    Async::spawn(std::move(task));
    // Delivers the events the task left behind, such as shows and resizes. A task that really
    // waited for something would still be unfinished after this one pass.
    QApplication::processEvents();
}

class QtWindowManagerTest : public testing::Test {
protected:
    // Initialises on every call, so a test can start with it; ensureInitialized() has to keep a
    // window that already exists. The dereference needs a live window, which is why the test that
    // deletes it asks the manager directly.
    QWidget& window() {
        run(manager.ensureInitialized());
        return *manager.window();
    }

    QtWindowManager manager;
};

TEST_F(QtWindowManagerTest, StartsInvisibleAndShowsWhenReadyWithTheLaunchOptions) {
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().windowOpacity(), 0.0);

    bool called = false;
    run(manager.waitUntilReadyToShow({{600, 400}, true, {600, 400}, false}, [&]() -> QCoro::Task<> {
        // Records the window's state instead of a plain true, so a callback that runs before the
        // show fails the test just as one that never runs.
        called = window().isVisible();
        co_return;
    }));
    EXPECT_TRUE(called) << "the callback runs once the window is shown";
    EXPECT_EQ(window().size(), QSize(600, 400));
    EXPECT_EQ(window().minimumSize(), QSize(600, 400));
}

// The web view draws through a texture. Had the window not known from the
// start, Qt would make it again, under a new X id, when the view comes: the
// launch window would vanish for a moment and whoever held its id (a
// launcher, a test) would hold a window that is gone.
TEST_F(QtWindowManagerTest, KeepsItsOneNativeWindowWhenATextureDrawnViewComes) {
    run(manager.waitUntilReadyToShow({{600, 400}, true, {600, 400}, false}, {}));
    ASSERT_TRUE(window().windowHandle());
    // The id tells whether the X window was made again, the handle whether Qt exchanged its
    // QWindow object.
    const WId shown = window().winId();
    QWindow* const handle = window().windowHandle();

    auto* view = new QOpenGLWidget(&window());
    view->resize(200, 100);
    view->show();
    drainEvents();
    EXPECT_EQ(window().winId(), shown);
    EXPECT_EQ(window().windowHandle(), handle);
    EXPECT_EQ(window().windowHandle()->opacity(), 0.0) << "still hidden until the reveal";
}

TEST_F(QtWindowManagerTest, TheWindowIconHasTheIconFilesOwnSizes) {
    // Called for its effect: the icon read below is the application's, expected to be set once the
    // window is initialised.
    window();
    QList<int> sizes;
    for (const QSize size : QGuiApplication::windowIcon().availableSizes()) sizes << size.width();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256})) << "no 512 px image to shrink for each size";
}

TEST_F(QtWindowManagerTest, LockedWindowKeepsItsSizeUntilMadeResizableAgain) {
    // The size comes before the lock, since locking pins both minimum and maximum to the size the
    // window has then, here 600 x 400.
    run(manager.setSize({600, 400}));
    run(manager.setResizable(false));
    run(manager.setMinimizable(false));
    run(manager.setMaximizable(false));
    EXPECT_EQ(window().minimumSize(), QSize(600, 400));
    EXPECT_EQ(window().maximumSize(), QSize(600, 400));
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Unlocking comes first: with minimum and maximum both at 600 x 400, Qt would clamp the 1380 x
    // 850 asked for below.
    run(manager.setResizable(true));
    run(manager.setMinimizable(true));
    run(manager.setMaximizable(true));
    run(manager.setSize({1380, 850}));
    run(manager.setMinimumSize({1380, 850}));
    EXPECT_EQ(window().size(), QSize(1380, 850));
    EXPECT_EQ(window().minimumSize(), QSize(1380, 850));
    // QWIDGETSIZE_MAX is Qt's default maximum, so the lock has left no limit behind.
    EXPECT_EQ(window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    window().resize(800, 500);
    EXPECT_EQ(window().size(), QSize(1380, 850)) << "never smaller than the minimum";
}

TEST_F(QtWindowManagerTest, ButtonChangesKeepAShownWindowShown) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    ASSERT_TRUE(window().isVisible());
    // QWidget::setWindowFlags hides a window that is shown, so a change of buttons has to end with
    // the window visible again.
    run(manager.setMinimizable(false));
    run(manager.setMaximizable(false));
    EXPECT_TRUE(window().isVisible());
}

TEST_F(QtWindowManagerTest, CentresInTheWorkAreaOfTheScreenWithThePointer) {
    QScreen* screen = QApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Fixes which screen is meant: with several screens the expected area would otherwise depend
    // on where the mouse happened to be.
    QCursor::setPos(screen->geometry().center());
    run(manager.setSize({1380, 850}));
    run(manager.center());
    const QRect area = screen->availableGeometry();
    const QRect frame = window().frameGeometry();
    // QRect::center() rounds to whole pixels, so one pixel of difference is allowed. A 1381 px
    // wide frame at x = 270 has its centre at 960, a 1920 px wide area from 0 has it at 959.
    EXPECT_LE(qAbs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(qAbs(frame.center().y() - area.center().y()), 1);

    // Larger than the work area: the top-left corner stays reachable.
    run(manager.setSize(area.size() + QSize(200, 200)));
    run(manager.center());
    // Plain centring would put the corner at least 100 px outside the area on both axes, half of
    // the 200 px added. The frame is compared, not the contents, so that the title bar stays in
    // reach.
    EXPECT_EQ(window().frameGeometry().topLeft(), area.topLeft());
}

TEST_F(QtWindowManagerTest, OpacityIsApplied) {
    run(manager.setOpacity(0.4));
    // Qt keeps a widget's opacity in steps of 1/255, about 0.004, so the value read back may
    // differ slightly from the one set.
    EXPECT_NEAR(window().windowOpacity(), 0.4, 0.01);
}

TEST_F(QtWindowManagerTest, ShowRestoresAMinimisedWindow) {
    run(manager.waitUntilReadyToShow({{600, 400}, true, {600, 400}, false}, nullptr));
    window().showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(window().isMinimized());

    run(manager.show());
    // Qt counts a minimised window as visible, so this check, not isVisible(), tells a restored
    // window from one left minimised.
    EXPECT_FALSE(window().isMinimized());
    EXPECT_TRUE(window().isVisible());
}
// Brought forward (from the tray, or once it has faded in) from under another
// program's window, the window comes up with the windows it owns above it,
// and the dialog that waits for an answer on top with the focus: the others
// it blocks could not take a click.
TEST_F(QtWindowManagerTest, BroughtForwardTheWindowKeepsItsDialogsAboveIt) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    run(manager.setOpacity(1.0));
    const auto dialogAt = [&](QPoint topLeft, bool waits) {
        auto* dialog = new QDialog(&window());
        dialog->setGeometry(QRect(window().geometry().topLeft() + topLeft, QSize(200, 100)));
        // open() makes the dialog modal and returns at once, where exec() would hold the test in a
        // loop of its own.
        if (waits) dialog->open();
        else dialog->show();
        return dialog;
    };
    // The offsets keep each dialog's centre clear of the others. Measured from the window's
    // corner, the centres are (119, 69), (259, 109) and (399, 149); the fourth point probed, (579,
    // 379), lies below all three dialogs.
    QDialog* progress = dialogAt({20, 20}, false);
    QDialog* first = dialogAt({160, 60}, true);
    QDialog* waiting = dialogAt({300, 100}, true);  // opened last, it blocks `first`
    QWidget other;  // another program's window over all of them
    other.setGeometry(window().geometry().adjusted(-10, -10, 10, 10));
    other.show();
    for (QWidget* shown : {static_cast<QWidget*>(progress), static_cast<QWidget*>(first),
                           static_cast<QWidget*>(waiting), &other})
        ASSERT_TRUE(waitUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }));
    const QPoint windowOnly = window().geometry().bottomRight() - QPoint(20, 20);
    const auto top = [&] {
        return QList<XDesktop::Window>{XDesktop::windowAt(progress->geometry().center()),
                                       XDesktop::windowAt(first->geometry().center()),
                                       XDesktop::windowAt(waiting->geometry().center()),
                                       XDesktop::windowAt(windowOnly)};
    };
    ASSERT_TRUE(waitUntil([&] { return top().count(other.winId()) == 4; })) << "covered first";
    const QList<XDesktop::Window> expected{progress->winId(), first->winId(), waiting->winId(), window().winId()};

    for (const char* how : {"show", "focus"}) {
        // Covers everything again for each way: the round before left the program's windows on
        // top, and focus() would pass on the work of show().
        other.raise();
        ASSERT_TRUE(waitUntil([&] { return top().count(other.winId()) == 4; })) << how;
        run(std::string(how) == "show" ? manager.show() : manager.focus());
        EXPECT_TRUE(waitUntil([&] { return top() == expected; })) << how;
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == waiting; })) << how;
    }
    delete waiting;
    delete first;
    delete progress;
}

TEST_F(QtWindowManagerTest, ClosingTheWindowEndsTheProgram) {
    // Has to exist before the close, so that it notes the exit code while the test runs on. The
    // comparison below also demands that there is just one exit.
    ProcessExitRecorder exits;
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    window().close();
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_NE(manager.window(), nullptr) << "the window goes with the rest at the end";
}

TEST_F(QtWindowManagerTest, ShowNeverMakesANewWindowOnceTheWindowIsGone) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    // Deleted without telling the manager, which has to notice by itself: the null pointer
    // expected below rules out a stale pointer as well as a new window.
    delete manager.window();
    run(manager.show());
    EXPECT_EQ(manager.window(), nullptr);
    // Finds a window that show() might have made without handing it out through window().
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}
}  // namespace
