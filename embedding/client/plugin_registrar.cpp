/*
 * Looks up or builds the wrapper for a host handle in the manager's map, and ties its lifetime to
 * the host through a destruction handler set when the wrapper is made.
 */
#include "embedding/client/plugin_registrar.h"

namespace embedding {

PluginRegistrar::PluginRegistrar(LumoraPluginRegistrar* registrar)
    : _messenger(LumoraPluginRegistrarGetMessenger(registrar)) {}

PluginRegistrar::~PluginRegistrar() {
    // Plugins go first: they may still refer to the messenger.
    _plugins.clear();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) { _plugins.push_back(std::move(plugin)); }

PluginRegistrarManager& PluginRegistrarManager::instance() {
    static PluginRegistrarManager manager;
    return manager;
}

PluginRegistrar* PluginRegistrarManager::registrarFor(LumoraPluginRegistrar* registrar) {
    auto found = _registrars.find(registrar);
    if (found != _registrars.end()) return found->second.get();
    LumoraPluginRegistrarSetDestructionHandler(registrar, &PluginRegistrarManager::_onRegistrarDestroyed);
    auto wrapper = std::make_unique<PluginRegistrar>(registrar);
    PluginRegistrar* result = wrapper.get();
    _registrars.emplace(registrar, std::move(wrapper));
    return result;
}

void PluginRegistrarManager::_onRegistrarDestroyed(LumoraPluginRegistrar* registrar) {
    // The handler receives nothing but the handle, so that is the map key. Erasing the entry runs
    // the wrapper's destructor, which destroys the plugins.
    instance()._registrars.erase(registrar);
}

}  // namespace embedding
