#include "embedding/client/messenger.h"

namespace embedding {

void Messenger::setMessageHandler(const std::string& channel, Handler handler) {
    if (!handler) {
        LumoraMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        _handlers.erase(channel);
        return;
    }
    auto stored = std::make_unique<Entry>(Entry{std::move(handler), _open});
    LumoraMessengerSetCallback(_messenger, channel.c_str(), &Messenger::_onMessage, stored.get());
    _handlers[channel] = std::move(stored);
}

void Messenger::_onMessage(LumoraMessenger* messenger, const LumoraMessengerMessage* message,
                          void* userData) {
    const auto& entry = *static_cast<Entry*>(userData);
    const LumoraMessageResponseHandle* handle = message->response_handle;
    auto answered = std::make_shared<bool>(false);
    Reply reply = [messenger, handle, answered, open = entry.open](const uint8_t* data, size_t size) {
        if (*answered || !*open) return;
        *answered = true;
        LumoraMessengerSendResponse(messenger, handle, data, size);
    };
    try {
        entry.handler(message->message, message->message_size, reply);
    } catch (...) {
        // Nothing may unwind into the host; the caller gets "not implemented".
        reply(nullptr, 0);
    }
}

}  // namespace embedding
