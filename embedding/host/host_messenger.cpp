/*
 * Routes the program's messages to plugin callbacks by channel name and brings the answers back. A
 * sent message is queued, then delivered with its reply stored under a numeric handle, and the
 * plugin's response uses that handle to find and queue the reply. Handlers and open replies record
 * their owner, so both can be closed together. The maps have no lock, and delivery uses them on
 * this object's thread, so other access belongs there too.
 */
#include "embedding/host/host_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace embedding {

HostMessenger& HostMessenger::instance() {
    static HostMessenger* messenger = new HostMessenger();  // lives as long as the process
    return *messenger;
}

void HostMessenger::send(const std::string& channel, std::vector<uint8_t> message, Reply onReply) {
    QMetaObject::invokeMethod(
        this,
        [this, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
            _deliver(channel, std::move(message), std::move(onReply));
        },
        Qt::QueuedConnection);
}

void HostMessenger::_deliver(const std::string& channel, std::vector<uint8_t> message, Reply onReply) {
    const auto found = _handlers.find(channel);
    if (found == _handlers.end()) {
        _answer(std::move(onReply), {});
        return;
    }
    // A copy, because the callback may replace or remove this channel's handler while it runs.
    const Handler handler = found->second;
    const uintptr_t id = _nextHandle++;
    // Stored before the callback runs, since the plugin may answer from inside it.
    _pending.emplace(id, Pending{handler.owner, std::move(onReply)});
    // The channel and message pointers are valid until the callback returns; a plugin that answers
    // later must copy what it needs.
    const LumoraMessengerMessage received{sizeof(LumoraMessengerMessage), channel.c_str(), message.data(),
                                          message.size(),
                                          reinterpret_cast<const LumoraMessageResponseHandle*>(id)};
    handler.callback(handler.messenger, &received, handler.userData);
}

void HostMessenger::setCallback(const void* owner, const std::string& channel, LumoraMessageCallback callback,
                                LumoraMessenger* messenger, void* userData) {
    if (callback) _handlers[channel] = Handler{owner, callback, messenger, userData};
    else _handlers.erase(channel);
}

bool HostMessenger::respond(const LumoraMessageResponseHandle* handle, const uint8_t* data, size_t size) {
    const auto found = _pending.find(reinterpret_cast<uintptr_t>(handle));
    if (found == _pending.end()) return false;
    Reply onReply = std::move(found->second.onReply);
    _pending.erase(found);
    _answer(std::move(onReply), size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    return true;
}

void HostMessenger::removeOwner(const void* owner) {
    std::erase_if(_handlers, [owner](const auto& entry) { return entry.second.owner == owner; });
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->second.owner != owner) {
            ++it;
            continue;
        }
        // The reply is queued, not run here, so program code cannot change _pending during this
        // loop.
        _answer(std::move(it->second.onReply), {});
        it = _pending.erase(it);
    }
}

void HostMessenger::_answer(Reply onReply, std::vector<uint8_t> reply) {
    if (!onReply) return;
    QMetaObject::invokeMethod(
        this, [onReply = std::move(onReply), reply = std::move(reply)]() mutable { onReply(std::move(reply)); },
        Qt::QueuedConnection);
}

}  // namespace embedding
