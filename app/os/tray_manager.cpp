/*
 * Stores the menu and its receiver first, then hands the stored list to the platform.
 */
#include "os/tray_manager.h"

#include <algorithm>

QCoro::Task<> TrayManager::setContextMenu(std::vector<TrayMenuItem> items, QObject* receiver) {
    _menu = std::move(items);
    _receiver = receiver;
    applyContextMenu(_menu);
    co_return;
}

// The pointer holds only until setContextMenu replaces the list.
const TrayMenuItem* TrayManager::menuItem(int id) const {
    const auto it =
        std::find_if(_menu.begin(), _menu.end(), [id](const auto& i) { return i.id == id; });
    return it == _menu.end() ? nullptr : &*it;
}
