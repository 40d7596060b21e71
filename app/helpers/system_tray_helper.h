#pragma once
// The tray icon and its menu (About, Show, Clear cache, Quit), and the
// reactions to the icon's mouse events.

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/tray_manager.h"

class SystemTrayHelper {
public:
    static inline const QString kIconPath = QStringLiteral(":/assets/images/logo.ico");

    // Sets the icon without waiting for it.
    static QCoro::Task<> init();
    static QCoro::Task<> setIcon();
    // Builds the menu with labels in the current language and hands it to the tray.
    static QCoro::Task<> setContextMenu();

private:
    static int _nextId();
};

// What the root view does with the tray's events while it exists: a left
// press shows the window, a right press pops up the menu, a menu click runs
// the item's action. Registers itself for its lifetime.
class SystemTrayListener : public TrayListener {
public:
    SystemTrayListener();
    ~SystemTrayListener() override;
    SystemTrayListener(const SystemTrayListener&) = delete;
    SystemTrayListener& operator=(const SystemTrayListener&) = delete;

    void onTrayIconMouseDown() override;
    void onTrayIconRightMouseDown() override;
    void onTrayMenuItemClick(int id) override;

private:
    TrayManager& _tray;
};
