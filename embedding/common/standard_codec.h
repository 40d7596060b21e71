#pragma once
// The standard binary format of the channels. A value is a type byte and its
// content, little-endian; float64 content starts at a multiple of 8 from the
// start of the message. Sizes take 1, 3 or 5 bytes. A method call is the name
// then the argument; a reply is an envelope, 0 and the value or 1 and the
// error's code, message and details. An empty reply means "not implemented".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "embedding/common/value.h"

namespace embedding {

// Input that is not a well-formed message.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    Value arguments;
};

struct MethodError {
    std::string code;
    std::optional<std::string> message;
    Value details;
    bool operator==(const MethodError&) const = default;
};

// A decoded reply: the success value or the error.
using Envelope = std::variant<Value, MethodError>;

class StandardMessageCodec {
public:
    static std::vector<uint8_t> encode(const Value& value);
    // The bytes must hold exactly one value.
    static Value decode(const uint8_t* data, size_t size);
};

class StandardMethodCodec {
public:
    static const StandardMethodCodec& instance();

    std::vector<uint8_t> encodeMethodCall(const MethodCall& call) const;
    MethodCall decodeMethodCall(const uint8_t* data, size_t size) const;

    std::vector<uint8_t> encodeSuccessEnvelope(const Value& result) const;
    std::vector<uint8_t> encodeErrorEnvelope(const MethodError& error) const;
    // Throws CodecError for anything but a whole envelope (an empty reply included).
    Envelope decodeEnvelope(const uint8_t* data, size_t size) const;
};

}  // namespace embedding
