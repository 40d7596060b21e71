/*
 * Installs a message handler that decodes incoming bytes into a method call and hands it on with
 * the result object that carries the answer.
 */
#include "embedding/client/method_channel.h"

namespace embedding {

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        _messenger->setMessageHandler(_name, nullptr);
        return;
    }
    // The lambda takes the codec pointer instead of this, so it does not depend on the channel
    // object; the codec must outlive it.
    const StandardMethodCodec* codec = _codec;
    _messenger->setMessageHandler(
        _name, [codec, handler = std::move(handler)](const uint8_t* message, size_t size, Messenger::Reply reply) {
            auto result = std::make_unique<MethodResult>(reply);
            MethodCall call;
            try {
                call = codec->decodeMethodCall(message, size);
            } catch (const CodecError& e) {
                result->error("malformed_call", e.what());
                return;
            }
            handler(call, std::move(result));
        });
}

}  // namespace embedding
