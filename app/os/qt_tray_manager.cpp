#include "os/qt_tray_manager.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusInterface>
#include <QIcon>
#include <QPixmap>

QtTrayManager::~QtTrayManager() {
    delete _icon;
    delete _menu;
    delete _hostMenu;
}

bool QtTrayManager::_statusNotifierHostRegistered() {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher);
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

QSystemTrayIcon& QtTrayManager::_ensureIcon() {
    if (_icon) return *_icon;
    // Asked before the icon exists, as Qt does when it makes one.
    if (_statusNotifierHostRegistered()) {
        _hostMenu = new QMenu();
        _fill(*_hostMenu, menu());
    }
    _icon = new QSystemTrayIcon(QCoreApplication::instance());
    if (_hostMenu) _icon->setContextMenu(_hostMenu);
    // Gone with the event loop: an icon left for the application object's own
    // teardown outlives the widgets it needs and crashes the end.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                     [icon = _icon] { delete icon; });
    QObject::connect(_icon, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) emit leftButtonPressed();
                         if (reason == QSystemTrayIcon::Context) emit rightButtonPressed();
                     });
    QObject::connect(_icon, &QSystemTrayIcon::messageClicked, this, &TrayManager::messageClicked);
    return *_icon;
}

QMenu& QtTrayManager::_ensureMenu() {
    // Not given to the icon: the root view decides when it pops up.
    if (!_menu) _menu = new QMenu();
    return *_menu;
}

QCoro::Task<> QtTrayManager::setIcon(QString path) {
    QSystemTrayIcon& icon = _ensureIcon();
    icon.setIcon(QIcon(path));
    icon.show();
    co_return;
}

void QtTrayManager::applyContextMenu(const std::vector<TrayMenuItem>& items) {
    _fill(_ensureMenu(), items);
    if (_hostMenu) _fill(*_hostMenu, items);
}

void QtTrayManager::_fill(QMenu& menu, const std::vector<TrayMenuItem>& items) {
    menu.clear();
    for (const TrayMenuItem& item : items) {
        QAction* action = item.kind == TrayMenuItem::Kind::separator ? menu.addSeparator()
                                                                     : menu.addAction(item.label);
        action->setEnabled(!item.disabled);
        if (item.onClick && menuReceiver())
            QObject::connect(action, &QAction::triggered, menuReceiver(), item.onClick);
    }
}

bool QtTrayManager::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayManager::popUpContextMenu() { _ensureMenu().popup(QCursor::pos()); }

bool QtTrayManager::showMessage(const QString& title, const QString& body, const QImage& icon) {
    if (!_icon || !_icon->isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
    _icon->showMessage(title, body, QIcon(QPixmap::fromImage(icon)), kMessageShownMs);
    return true;
}

// The real one; tests put a replacement in its place.
TrayManager& TrayManager::instance() {
    if (TrayManager* replacement = Replaceable<TrayManager>::replacement()) return *replacement;
    // Never destroyed: its icon goes with the application object.
    static auto* real = new QtTrayManager();
    return *real;
}
