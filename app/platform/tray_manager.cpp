#include "platform/tray_manager.h"

#include <algorithm>

#include "platform/qt_tray_manager.h"

QCoro::Task<> TrayManager::setContextMenu(std::vector<TrayMenuItem> items) {
    _menu = std::move(items);
    applyContextMenu(_menu);
    co_return;
}

const TrayMenuItem* TrayManager::menuItem(int id) const {
    const auto it =
        std::find_if(_menu.begin(), _menu.end(), [id](const auto& i) { return i.id == id; });
    return it == _menu.end() ? nullptr : &*it;
}

void TrayManager::addListener(TrayListener* listener) {
    if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void TrayManager::removeListener(TrayListener* listener) { std::erase(_listeners, listener); }

void TrayManager::notify(const std::function<void(TrayListener&)>& event) {
    // A listener may unregister itself or others while being told.
    const auto current = _listeners;
    for (TrayListener* listener : current)
        if (std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end())
            event(*listener);
}

TrayManager& TrayManager::instance() {
    if (TrayManager* replacement = Replaceable<TrayManager>::replacement()) return *replacement;
    // Never destroyed: its icon goes with the application object.
    static auto* real = new QtTrayManager();
    return *real;
}
