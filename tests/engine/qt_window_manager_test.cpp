#include "platform/qt_window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QScreen>
#include <QWindow>

#include "foundation/async.h"
#include "support/event_loop.h"
#include "support/process_exit_recorder.h"
#include "support/x_desktop.h"

namespace {
// Runs a task of the window manager to its end (they finish without waiting).
void run(QCoro::Task<> task) {
    Async::spawn(std::move(task));
    QApplication::processEvents();
}

class QtWindowManagerTest : public testing::Test {
protected:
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
        called = window().isVisible();
        co_return;
    }));
    EXPECT_TRUE(called) << "the callback runs once the window is shown";
    EXPECT_EQ(window().size(), QSize(600, 400));
    EXPECT_EQ(window().minimumSize(), QSize(600, 400));
}

TEST_F(QtWindowManagerTest, LockedWindowKeepsItsSizeUntilMadeResizableAgain) {
    run(manager.setSize({600, 400}));
    run(manager.setResizable(false));
    run(manager.setMinimizable(false));
    run(manager.setMaximizable(false));
    EXPECT_EQ(window().minimumSize(), QSize(600, 400));
    EXPECT_EQ(window().maximumSize(), QSize(600, 400));
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    run(manager.setResizable(true));
    run(manager.setMinimizable(true));
    run(manager.setMaximizable(true));
    run(manager.setSize({1380, 850}));
    run(manager.setMinimumSize({1380, 850}));
    EXPECT_EQ(window().size(), QSize(1380, 850));
    EXPECT_EQ(window().minimumSize(), QSize(1380, 850));
    EXPECT_EQ(window().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    window().resize(800, 500);
    EXPECT_EQ(window().size(), QSize(1380, 850)) << "never smaller than the minimum";
}

TEST_F(QtWindowManagerTest, ButtonChangesKeepAShownWindowShown) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    ASSERT_TRUE(window().isVisible());
    run(manager.setMinimizable(false));
    run(manager.setMaximizable(false));
    EXPECT_TRUE(window().isVisible());
}

TEST_F(QtWindowManagerTest, CentresInTheWorkAreaOfTheScreenWithThePointer) {
    QScreen* screen = QApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QCursor::setPos(screen->geometry().center());
    run(manager.setSize({1380, 850}));
    run(manager.center());
    const QRect area = screen->availableGeometry();
    const QRect frame = window().frameGeometry();
    EXPECT_LE(qAbs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(qAbs(frame.center().y() - area.center().y()), 1);

    // Larger than the work area: the top-left corner stays reachable.
    run(manager.setSize(area.size() + QSize(200, 200)));
    run(manager.center());
    EXPECT_EQ(window().frameGeometry().topLeft(), area.topLeft());
}

TEST_F(QtWindowManagerTest, OpacityIsApplied) {
    run(manager.setOpacity(0.4));
    EXPECT_NEAR(window().windowOpacity(), 0.4, 0.01);
}

TEST_F(QtWindowManagerTest, ShowRestoresAMinimisedWindow) {
    run(manager.waitUntilReadyToShow({{600, 400}, true, {600, 400}, false}, nullptr));
    window().showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(window().isMinimized());

    run(manager.show());
    EXPECT_FALSE(window().isMinimized());
    EXPECT_TRUE(window().isVisible());
}
// Brought forward (from the tray, or once it has faded in), the window stays
// below a dialog of its own that waits for an answer, which keeps the focus.
TEST_F(QtWindowManagerTest, ADialogWaitingForAnAnswerStaysAboveTheWindowBroughtForward) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    run(manager.setOpacity(1.0));
    auto* dialog = new QDialog(&window());
    dialog->resize(240, 120);
    dialog->open();
    ASSERT_TRUE(waitUntil([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
    const QPoint middle = dialog->geometry().center();
    ASSERT_TRUE(waitUntil([&] { return XDesktop::windowAt(middle) == dialog->winId(); }));

    run(manager.show());
    QApplication::processEvents();
    EXPECT_EQ(XDesktop::windowAt(middle), dialog->winId()) << "after show";
    run(manager.focus());
    QApplication::processEvents();
    EXPECT_EQ(XDesktop::windowAt(middle), dialog->winId()) << "after focus";
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
    delete dialog;
}

TEST_F(QtWindowManagerTest, ClosingTheWindowEndsTheProgram) {
    ProcessExitRecorder exits;
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    window().close();
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_NE(manager.window(), nullptr) << "the window goes with the rest at the end";
}

TEST_F(QtWindowManagerTest, ShowNeverMakesANewWindowOnceTheWindowIsGone) {
    run(manager.waitUntilReadyToShow({{600, 400}, false, {600, 400}, false}, nullptr));
    delete manager.window();
    run(manager.show());
    EXPECT_EQ(manager.window(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}
}  // namespace
