#pragma once
// The tray on Qt: a QSystemTrayIcon and a QMenu, both made on first use. A
// left press reports a left mouse-down, a right press (the context request) a
// right mouse-down; Qt reports no releases.

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/tray_manager.h"

class QtTrayManager : public TrayManager {
public:
    ~QtTrayManager() override;
    QCoro::Task<> setIcon(QString path) override;
    bool isAvailable() const override;
    void popUpContextMenu() override;

    // Tests look at what the platform was given.
    QSystemTrayIcon* trayIcon() const { return _icon; }
    QMenu* contextMenu() const { return _menu; }

protected:
    void applyContextMenu(const std::vector<TrayMenuItem>& items) override;

private:
    QSystemTrayIcon& ensureIcon();
    QMenu& ensureMenu();

    QPointer<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
};
