#include "platform/qt_tray_manager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>

QtTrayManager::~QtTrayManager() {
    delete _icon;
    delete _menu;
}

QSystemTrayIcon& QtTrayManager::ensureIcon() {
    if (_icon) return *_icon;
    _icon = new QSystemTrayIcon(QCoreApplication::instance());
    // Gone with the event loop: an icon left for the application object's own
    // teardown outlives the widgets it needs and crashes the end.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [icon = _icon] { delete icon; });
    QObject::connect(_icon, &QSystemTrayIcon::activated, _icon,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) {
                             notify([](TrayListener& l) { l.onTrayIconMouseDown(); });
                         } else if (reason == QSystemTrayIcon::Context) {
                             notify([](TrayListener& l) { l.onTrayIconRightMouseDown(); });
                         }
                     });
    return *_icon;
}

QMenu& QtTrayManager::ensureMenu() {
    // Not given to the icon: the listener decides when it pops up.
    if (!_menu) _menu = new QMenu();
    return *_menu;
}

QCoro::Task<> QtTrayManager::setIcon(QString path) {
    QSystemTrayIcon& icon = ensureIcon();
    icon.setIcon(QIcon(path));
    icon.show();
    co_return;
}

void QtTrayManager::applyContextMenu(const std::vector<TrayMenuItem>& items) {
    QMenu& menu = ensureMenu();
    menu.clear();
    for (const TrayMenuItem& item : items) {
        QAction* action = item.kind == TrayMenuItem::Kind::separator ? menu.addSeparator()
                                                                     : menu.addAction(item.label);
        action->setEnabled(!item.disabled);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, &menu, [this, id] {
            notify([id](TrayListener& l) { l.onTrayMenuItemClick(id); });
        });
    }
}

bool QtTrayManager::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayManager::popUpContextMenu() { ensureMenu().popup(QCursor::pos()); }
