#pragma once
// The operations the program needs from the notification area: one icon with
// a context menu, and the icon's mouse events. The base class keeps the menu
// and the listeners; an implementation only talks to the platform.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <vector>

#include "foundation/replaceable.h"

struct TrayMenuItem {
    enum class Kind { normal, separator };

    int id = 0;
    QString key;
    QString label;
    Kind kind = Kind::normal;
    bool disabled = false;
    std::function<void()> onClick;
};

class TrayListener {
public:
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown() {}
    virtual void onTrayIconMouseUp() {}
    virtual void onTrayIconRightMouseDown() {}
    virtual void onTrayIconRightMouseUp() {}
    virtual void onTrayMenuItemClick(int id) { (void)id; }
};

class TrayManager {
public:
    virtual ~TrayManager() = default;

    virtual QCoro::Task<> setIcon(QString path) = 0;
    // False when the desktop shows no tray: the program then runs without the icon.
    virtual bool isAvailable() const { return true; }
    // Shows the menu at the pointer without bringing the program forward.
    virtual void popUpContextMenu() = 0;

    QCoro::Task<> setContextMenu(std::vector<TrayMenuItem> items);
    const std::vector<TrayMenuItem>& menu() const { return _menu; }
    // The menu item with this identifier, or nullptr.
    const TrayMenuItem* menuItem(int id) const;

    void addListener(TrayListener* listener);
    void removeListener(TrayListener* listener);

    // The replacement in place (Replaceable<TrayManager>), else the real one.
    static TrayManager& instance();

protected:
    virtual void applyContextMenu(const std::vector<TrayMenuItem>& items) = 0;
    // Tells every listener registered at that moment.
    void notify(const std::function<void(TrayListener&)>& event);

private:
    std::vector<TrayMenuItem> _menu;
    std::vector<TrayListener*> _listeners;
};
