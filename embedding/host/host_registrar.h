#pragma once
// A registrar the program hands to one plugin. Destroying it calls the
// plugin's destruction handler and removes the handlers the plugin installed.

#include "embedding/host/host_messenger.h"
#include "embedding/plugin_api.h"

namespace embedding {

class HostRegistrar : private LumoraPluginRegistrar {
public:
    explicit HostRegistrar(HostMessenger& messenger);
    ~HostRegistrar();
    HostRegistrar(const HostRegistrar&) = delete;
    HostRegistrar& operator=(const HostRegistrar&) = delete;

    LumoraPluginRegistrar* handle() { return this; }

private:
    // What the plugin sees as the messenger: the host's, on behalf of this registrar.
    struct MessengerView : LumoraMessenger {
        HostMessenger* messenger;
        HostRegistrar* owner;
    };

    static const LumoraPluginApi kApi;
    static HostRegistrar* _from(LumoraPluginRegistrar* registrar);

    MessengerView _view;
    LumoraRegistrarDestructionHandler _destructionHandler = nullptr;
};

}  // namespace embedding
