/*
 * Encodes calls for the messenger and, where an answer is wanted, suspends a coroutine until the
 * reply arrives. An empty reply and an error envelope become exceptions, and a success envelope
 * becomes the returned value.
 */
#include "embedding/host/host_method_channel.h"

#include <coroutine>

namespace embedding {
namespace {

// Code "io" with message "disk full" gives "PlatformException(io, disk full)"; without a message
// it is "PlatformException(io)". The details are left out.
std::string describe(const MethodError& error) {
    std::string text = "PlatformException(" + error.code;
    if (error.message) text += ", " + *error.message;
    return text + ")";
}

// Resumes the awaiting coroutine with the reply.
struct ReplyAwaiter {
    HostMessenger& messenger;
    const std::string& channel;
    std::vector<uint8_t> message;
    std::vector<uint8_t> reply;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        messenger.send(channel, std::move(message), [this, waiting](std::vector<uint8_t> bytes) {
            reply = std::move(bytes);
            // The reply must be stored before this call, which runs the coroutine onward. The
            // awaiter may be gone when it returns, so nothing may use it afterwards.
            waiting.resume();
        });
    }
    std::vector<uint8_t> await_resume() { return std::move(reply); }
};

}  // namespace

// The base class is initialized before the member, so the text is built before the error is moved.
PlatformException::PlatformException(MethodError error)
    : std::runtime_error(describe(error)), _error(std::move(error)) {}

QCoro::Task<Value> HostMethodChannel::invokeMethod(std::string method, Value arguments) const {
    // Copied into the coroutine, so the code after co_await does not need this channel object.
    const std::string channel = _name;
    const auto& codec = StandardMethodCodec::instance();
    // A named awaiter: this compiler mishandles temporaries inside co_await.
    ReplyAwaiter awaiter{_messenger, channel, codec.encodeMethodCall({method, std::move(arguments)}), {}};
    const std::vector<uint8_t> reply = co_await awaiter;
    if (reply.empty())
        throw MissingPluginException("No implementation found for method " + method + " on channel " + channel);
    Envelope envelope = codec.decodeEnvelope(reply.data(), reply.size());
    if (auto* error = std::get_if<MethodError>(&envelope)) throw PlatformException(std::move(*error));
    co_return std::get<Value>(std::move(envelope));
}

void HostMethodChannel::sendMethodCall(const std::string& method, const Value& arguments) const {
    _messenger.send(_name, StandardMethodCodec::instance().encodeMethodCall({method, arguments}));
}

}  // namespace embedding
