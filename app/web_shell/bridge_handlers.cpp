#include "web_shell/bridge_handlers.h"

#include <algorithm>

std::vector<BridgeHandlers::Entry>& BridgeHandlers::_entries() {
    static std::vector<Entry> entries;
    return entries;
}

void BridgeHandlers::add(const QString& name, Handler handler) {
    auto& entries = _entries();
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    if (same != entries.end())
        same->handler = std::move(handler);
    else
        entries.push_back({name, std::move(handler)});
}

void BridgeHandlers::remove(const QString& name) {
    std::erase_if(_entries(), [&](const Entry& e) { return e.name == name; });
}
