// Channel bytes of any shape: a CodecError or a value, never a crash or a read
// past the end. What decodes encodes to bytes that decode and encode the same.
#include <cstdint>
#include <cstdlib>

#include "embedding/common/standard_codec.h"

using namespace embedding;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const Value value = StandardMessageCodec::decode(data, size);
        const auto bytes = StandardMessageCodec::encode(value);
        // Bytes, not values: a NaN never equals itself.
        if (StandardMessageCodec::encode(StandardMessageCodec::decode(bytes.data(), bytes.size())) != bytes)
            std::abort();
    } catch (const CodecError&) {
    }
    const auto& codec = StandardMethodCodec::instance();
    try {
        const MethodCall call = codec.decodeMethodCall(data, size);
        const auto bytes = codec.encodeMethodCall(call);
        if (codec.decodeMethodCall(bytes.data(), bytes.size()).method != call.method) std::abort();
    } catch (const CodecError&) {
    }
    try {
        codec.decodeEnvelope(data, size);
    } catch (const CodecError&) {
    }
    return 0;
}
