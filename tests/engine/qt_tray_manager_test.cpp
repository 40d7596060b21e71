#include "platform/qt_tray_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "foundation/async.h"

namespace {
struct RecordingListener : TrayListener {
    void onTrayIconMouseDown() override { events << QStringLiteral("left"); }
    void onTrayIconRightMouseDown() override { events << QStringLiteral("right"); }
    void onTrayMenuItemClick(int id) override { events << QStringLiteral("click %1").arg(id); }
    QStringList events;
};

std::vector<TrayMenuItem> sampleMenu() {
    return {{7, "about", "About", TrayMenuItem::Kind::normal, false, {}},
            {8, {}, {}, TrayMenuItem::Kind::separator, true, {}},
            {9, "exit_app", "Quit", TrayMenuItem::Kind::normal, false, {}}};
}

TEST(QtTrayManagerTest, IconPressesAndMenuClicksReachTheListeners) {
    QtTrayManager tray;
    RecordingListener listener;
    tray.addListener(&listener);
    Async::spawn(tray.setIcon(QStringLiteral(":/assets/images/logo.ico")));
    Async::spawn(tray.setContextMenu(sampleMenu()));
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
    EXPECT_EQ(tray.trayIcon()->contextMenu(), nullptr) << "the listener pops the menu up";

    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    emit tray.trayIcon()->activated(QSystemTrayIcon::Context);
    emit tray.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    const QList<QAction*> actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    actions[2]->trigger();
    EXPECT_EQ(listener.events, (QStringList{"left", "right", "click 9"}));

    tray.removeListener(&listener);
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(listener.events.size(), 3);
}

TEST(QtTrayManagerTest, MenuShowsLabelsAndADisabledSeparatorAndIsReplacedWhole) {
    QtTrayManager tray;
    Async::spawn(tray.setContextMenu(sampleMenu()));
    QList<QAction*> actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "About");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_EQ(actions[2]->text(), "Quit");
    ASSERT_NE(tray.menuItem(9), nullptr);
    EXPECT_EQ(tray.menuItem(9)->key, "exit_app");

    Async::spawn(
        tray.setContextMenu({{10, "show_window", "Show", TrayMenuItem::Kind::normal, false, {}}}));
    actions = tray.contextMenu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Show");
    EXPECT_EQ(tray.menuItem(9), nullptr);
}
}  // namespace
