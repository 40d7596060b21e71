#pragma once
// The answer to one method call. Exactly one answer is sent: later ones are
// dropped, and a result dropped unanswered answers "not implemented".

#include <optional>
#include <string>

#include "embedding/client/messenger.h"
#include "embedding/common/standard_codec.h"

namespace embedding {

class MethodResult {
public:
    explicit MethodResult(Messenger::Reply reply) : _reply(std::move(reply)) {}
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const Value& result = Value());
    void error(const std::string& code, std::optional<std::string> message = std::nullopt,
               const Value& details = Value());
    void notImplemented();

private:
    void _send(const std::vector<uint8_t>& bytes);

    Messenger::Reply _reply;
};

}  // namespace embedding
