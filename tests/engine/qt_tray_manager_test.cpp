/*
 * Plays the desktop's part for the tray manager: it emits the tray icon's activated signal,
 * triggers the menu's actions and reads back what arrived. Presses and clicks land in one string
 * list, so their order is checked too. The setters are coroutines started with Async::spawn and
 * the results are read right after, so they have to finish without suspending.
 */
#include "os/qt_tray_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QObject>
#include <memory>

#include "base/async.h"

namespace {
// Each item records its own click in `events`.
std::vector<TrayMenuItem> sampleMenu(QStringList& events) {
    // The list is captured by reference and has to outlive the menu's use; the id is copied,
    // because the outer lambda's parameter is gone when an action runs.
    const auto click = [&events](int id) {
        return [&events, id] { events << QStringLiteral("click %1").arg(id); };
    };
    return {{7, "about", "About", TrayMenuItem::Kind::normal, false, click(7)},
            {8, {}, {}, TrayMenuItem::Kind::separator, true, {}},
            {9, "exit_app", "Quit", TrayMenuItem::Kind::normal, false, click(9)}};
}

TEST(QtTrayManagerTest, IconPressesAndMenuClicksReachTheirReceiver) {
    QtTrayManager tray;
    QStringList events;
    auto receiver = std::make_unique<QObject>();
    QObject::connect(&tray, &TrayManager::leftButtonPressed, receiver.get(),
                     [&] { events << QStringLiteral("left"); });
    QObject::connect(&tray, &TrayManager::rightButtonPressed, receiver.get(),
                     [&] { events << QStringLiteral("right"); });
    Async::spawn(tray.setIcon(QStringLiteral(":/assets/images/logo.ico")));
    Async::spawn(tray.setContextMenu(sampleMenu(events), receiver.get()));
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
    EXPECT_EQ(tray.trayIcon()->contextMenu(), nullptr) << "the root view pops the menu up";

    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    emit tray.trayIcon()->activated(QSystemTrayIcon::Context);
    // A double click must add no entry: the one "left" expected below comes from Trigger.
    emit tray.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    const QList<QAction*> actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    // The separator takes index 1, so index 2 is "Quit" with id 9.
    actions[2]->trigger();
    EXPECT_EQ(events, (QStringList{"left", "right", "click 9"}));

    // Qt drops both connections with their context object. The menu action has to fall silent as
    // well, though its callback only touches `events`, which is still alive.
    receiver.reset();
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    actions[2]->trigger();
    EXPECT_EQ(events.size(), 3);
}

TEST(QtTrayManagerTest, MenuShowsLabelsAndADisabledSeparatorAndIsReplacedWhole) {
    QtTrayManager tray;
    QStringList events;
    QObject receiver;
    Async::spawn(tray.setContextMenu(sampleMenu(events), &receiver));
    QList<QAction*> actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "About");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_EQ(actions[2]->text(), "Quit");
    ASSERT_NE(tray.menuItem(9), nullptr);
    EXPECT_EQ(tray.menuItem(9)->key, "exit_app");

    Async::spawn(tray.setContextMenu(
        {{10, "show_window", "Show", TrayMenuItem::Kind::normal, false, {}}}, &receiver));
    actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Show");
    // Id 9 belonged to the replaced menu, so the lookup has to forget the old items too.
    EXPECT_EQ(tray.menuItem(9), nullptr);
}
}  // namespace
