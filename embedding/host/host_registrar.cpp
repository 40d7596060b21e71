/*
 * Fills the function table that plugins call through: its entries cast a C handle back to the
 * host's object and act on it for the registrar that gave it out.
 */
#include "embedding/host/host_registrar.h"

namespace embedding {

HostRegistrar* HostRegistrar::_from(LumoraPluginRegistrar* registrar) {
    // The cast is unchecked, so the pointer must have come from handle().
    return static_cast<HostRegistrar*>(registrar);
}

const LumoraPluginApi HostRegistrar::kApi = {
    LUMORA_PLUGIN_API_VERSION,
    [](LumoraPluginRegistrar* registrar) -> LumoraMessenger* { return &_from(registrar)->_view; },
    [](LumoraPluginRegistrar* registrar, LumoraRegistrarDestructionHandler handler) {
        _from(registrar)->_destructionHandler = handler;
    },
    [](LumoraMessenger* messenger, const char* channel, LumoraMessageCallback callback, void* userData) {
        auto* view = static_cast<MessengerView*>(messenger);
        view->messenger->setCallback(view->owner, channel, callback, messenger, userData);
    },
    [](LumoraMessenger* messenger, const LumoraMessageResponseHandle* handle, const uint8_t* data,
       size_t size) { return static_cast<MessengerView*>(messenger)->messenger->respond(handle, data, size); },
};

HostRegistrar::HostRegistrar(HostMessenger& messenger) {
    api = &kApi;
    _view.api = &kApi;
    _view.messenger = &messenger;
    _view.owner = this;
}

HostRegistrar::~HostRegistrar() {
    // Runs first, while the handle and messenger still work, so the plugin can clean up through
    // them. Whatever handlers and open messages remain are then closed by removeOwner.
    if (_destructionHandler) _destructionHandler(handle());
    _view.messenger->removeOwner(this);
}

}  // namespace embedding
