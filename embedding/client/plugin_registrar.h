#pragma once
// The plugin's view of the host registrar. The process-wide manager makes one
// wrapper per host registrar and deletes it, with the plugins it owns, when
// the host destroys the registrar.

#include <map>
#include <memory>
#include <vector>

#include "embedding/client/messenger.h"
#include "embedding/plugin_api.h"

namespace embedding {

// What a registrar owns; plugins derive from it.
class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar {
public:
    explicit PluginRegistrar(LumoraPluginRegistrar* registrar);
    virtual ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    Messenger* messenger() { return &_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    Messenger _messenger;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

class PluginRegistrarManager {
public:
    static PluginRegistrarManager& instance();

    // Made on the first request for the handle.
    PluginRegistrar* registrarFor(LumoraPluginRegistrar* registrar);

private:
    PluginRegistrarManager() = default;
    static void _onRegistrarDestroyed(LumoraPluginRegistrar* registrar);

    std::map<LumoraPluginRegistrar*, std::unique_ptr<PluginRegistrar>> _registrars;
};

}  // namespace embedding
