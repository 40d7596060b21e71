/*
 * Encodes an answer as an envelope and passes it to the reply callback, which the first answer
 * uses up.
 */
#include "embedding/client/method_result.h"

namespace embedding {

MethodResult::~MethodResult() {
    if (_reply) notImplemented();
}

void MethodResult::success(const Value& result) {
    _send(StandardMethodCodec::instance().encodeSuccessEnvelope(result));
}

void MethodResult::error(const std::string& code, std::optional<std::string> message, const Value& details) {
    _send(StandardMethodCodec::instance().encodeErrorEnvelope({code, std::move(message), details}));
}

void MethodResult::notImplemented() { _send({}); }

void MethodResult::_send(const std::vector<uint8_t>& bytes) {
    if (!_reply) return;
    Messenger::Reply reply = std::move(_reply);
    // A moved-from std::function is left unspecified, so it is cleared explicitly for the check
    // above and the destructor.
    _reply = nullptr;
    reply(bytes.data(), bytes.size());
}

}  // namespace embedding
