#pragma once
// A plugin's end of the host messenger. It keeps the handlers it installs, so
// a channel object may go away while its handler stays installed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "embedding/plugin_api.h"

namespace embedding {

class Messenger {
public:
    // Answers one message; only the first call sends.
    using Reply = std::function<void(const uint8_t* data, size_t size)>;
    using Handler = std::function<void(const uint8_t* message, size_t size, Reply reply)>;

    explicit Messenger(LumoraMessenger* messenger) : _messenger(messenger) {}
    // Answers still held by the plugin go nowhere once the host messenger is gone.
    ~Messenger() { *_open = false; }
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // An empty handler removes the channel's handler.
    void setMessageHandler(const std::string& channel, Handler handler);

private:
    static void _onMessage(LumoraMessenger* messenger, const LumoraMessengerMessage* message,
                          void* userData);

    struct Entry {
        Handler handler;
        std::shared_ptr<const bool> open;
    };

    LumoraMessenger* _messenger;
    std::shared_ptr<bool> _open = std::make_shared<bool>(true);
    std::map<std::string, std::unique_ptr<Entry>> _handlers;
};

}  // namespace embedding
