#pragma once
// The tray on Qt: a QSystemTrayIcon and a QMenu, both made on first use. A
// left press is a leftButtonPressed, a right press (the context request) a
// rightButtonPressed; each menu action is connected straight to its item's
// action. A tray host that speaks the
// StatusNotifierItem protocol over D-Bus (KDE Plasma, GNOME's AppIndicator
// extension) shows the icon's menu itself: Qt then exports a copy of the menu
// that the icon holds.

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "os/tray_manager.h"

class QtTrayManager : public TrayManager {
    Q_OBJECT

public:
    ~QtTrayManager() override;
    QCoro::Task<> setIcon(QString path) override;
    bool isAvailable() const override;
    void popUpContextMenu() override;
    bool showMessage(const QString& title, const QString& body, const QImage& icon) override;

    // Tests look at what the platform was given.
    QSystemTrayIcon* trayIcon() const { return _icon; }
    QMenu* contextMenu() const { return _menu; }
    // True when the icon went to a StatusNotifierItem host (decided with the icon).
    bool hostShowsMenu() const { return bool(_hostMenu); }

protected:
    void applyContextMenu(const std::vector<TrayMenuItem>& items) override;

private:
    QSystemTrayIcon& _ensureIcon();
    QMenu& _ensureMenu();
    void _fill(QMenu& menu, const std::vector<TrayMenuItem>& items);
    // The question Qt asks before it chooses the D-Bus tray over the X11 one.
    static bool _statusNotifierHostRegistered();

    QPointer<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
    QPointer<QMenu> _hostMenu;
};
