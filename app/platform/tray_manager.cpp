#include "platform/tray_manager.h"

#include <algorithm>

#include "platform/qt_tray_manager.h"

QCoro::Task<> TrayManager::setContextMenu(std::vector<TrayMenuItem> items, QObject* receiver) {
    _menu = std::move(items);
    _receiver = receiver;
    applyContextMenu(_menu);
    co_return;
}

const TrayMenuItem* TrayManager::menuItem(int id) const {
    const auto it =
        std::find_if(_menu.begin(), _menu.end(), [id](const auto& i) { return i.id == id; });
    return it == _menu.end() ? nullptr : &*it;
}

TrayManager& TrayManager::instance() {
    if (TrayManager* replacement = Replaceable<TrayManager>::replacement()) return *replacement;
    // Never destroyed: its icon goes with the application object.
    static auto* real = new QtTrayManager();
    return *real;
}
