#pragma once
// The program's end of the plugin channels. A message goes to the handler a
// plugin installed for its channel, and the answer comes back, each on a later
// turn of the Qt event loop, so program code never runs inside a plugin call.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "embedding/plugin_api.h"

namespace embedding {

class HostMessenger : public QObject {
public:
    using Reply = std::function<void(std::vector<uint8_t> reply)>;

    static HostMessenger& instance();

    // The reply is empty when no plugin handles the channel.
    void send(const std::string& channel, std::vector<uint8_t> message, Reply onReply = {});

    // For registrars: each handler belongs to the registrar that installed it.
    void setCallback(const void* owner, const std::string& channel, LumoraMessageCallback callback,
                     LumoraMessenger* messenger, void* userData);
    bool respond(const LumoraMessageResponseHandle* handle, const uint8_t* data, size_t size);
    // Drops the owner's handlers and answers its open messages with an empty reply.
    void removeOwner(const void* owner);

private:
    struct Handler {
        const void* owner;
        LumoraMessageCallback callback;
        LumoraMessenger* messenger;
        void* userData;
    };
    struct Pending {
        const void* owner;
        Reply onReply;
    };

    void _deliver(const std::string& channel, std::vector<uint8_t> message, Reply onReply);
    void _answer(Reply onReply, std::vector<uint8_t> reply);

    std::map<std::string, Handler> _handlers;
    // Handles are numbers, so a stale or foreign handle is simply not found.
    std::map<uintptr_t, Pending> _pending;
    uintptr_t _nextHandle = 1;
};

}  // namespace embedding
