/*
 * Turns values, method calls and reply envelopes into bytes and back. Writer appends to a vector
 * it is given, and Reader moves a cursor through a bounded buffer. Both count alignment from the
 * start of the message, so they must pad at the same points. Calls and envelopes are several parts
 * written back to back through one Writer and read in the same order through one Reader. Malformed
 * input is reported as CodecError, and the decoders finish by rejecting leftover bytes.
 */
#include "embedding/common/standard_codec.h"

#include <bit>
#include <cstring>

namespace embedding {
namespace {

// These numbers go into the message, so changing one breaks the exchange with a peer built on the
// old numbering. A byte without an entry, such as 5, is refused by Reader.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

static_assert(std::endian::native == std::endian::little, "the format is little-endian");

// Deeper nesting than this is refused instead of exhausting the stack.
constexpr int kMaxDepth = 256;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}

    void byte(uint8_t b) { _out.push_back(b); }

    template <typename T>
    void scalar(T v) {
        uint8_t raw[sizeof(T)];
        // Copies the bytes in memory order, which the assertion on endianness makes the order of
        // the format.
        std::memcpy(raw, &v, sizeof(T));
        _out.insert(_out.end(), raw, raw + sizeof(T));
    }

    // 254 and 255 are markers for a longer size, so a single byte holds at most 253. A size of 300
    // is written as 254, 44, 1, since 300 is 1 * 256 + 44.
    void size(size_t n) {
        if (n < 254) {
            byte(static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(static_cast<uint16_t>(n));
        } else if (n <= 0xffffffffu) {
            byte(255);
            scalar(static_cast<uint32_t>(n));
        } else {
            throw CodecError("value too large to encode");
        }
    }

    // The position is the vector's size, so the vector must hold this message from its first byte.
    // At size 3 with alignment 8, five zeros are added.
    void align(size_t alignment) {
        while (_out.size() % alignment != 0) byte(0);
    }

    template <typename T>
    void array(const std::vector<T>& items) {
        size(items.size());
        // The padding goes between the size and the items, even when there are none, and
        // Reader::array skips it at the same place.
        if constexpr (sizeof(T) > 1) align(sizeof(T));
        for (T item : items) scalar(item);
    }

    void value(const Value& v) {
        // The visit picks the write overload for the type held; lists and maps call back into
        // value for their contents.
        std::visit([this](const auto& x) { write(x); }, static_cast<const ValueVariant&>(v));
    }

private:
    void write(std::monostate) { byte(kNull); }
    void write(bool b) { byte(b ? kTrue : kFalse); }
    void write(int32_t n) {
        byte(kInt32);
        scalar(n);
    }
    void write(int64_t n) {
        byte(kInt64);
        scalar(n);
    }
    void write(double d) {
        byte(kFloat64);
        // The type byte comes before the padding. A double alone in a message has its type at
        // offset 0, seven zeros, and its content at offsets 8 to 15.
        align(8);
        scalar(d);
    }
    void write(const std::string& s) {
        byte(kString);
        size(s.size());
        _out.insert(_out.end(), s.begin(), s.end());
    }
    void write(const std::vector<uint8_t>& a) {
        byte(kUint8List);
        array(a);
    }
    void write(const std::vector<int32_t>& a) {
        byte(kInt32List);
        array(a);
    }
    void write(const std::vector<int64_t>& a) {
        byte(kInt64List);
        array(a);
    }
    void write(const std::vector<double>& a) {
        byte(kFloat64List);
        array(a);
    }
    void write(const std::vector<float>& a) {
        byte(kFloat32List);
        array(a);
    }
    void write(const ValueList& list) {
        byte(kList);
        size(list.size());
        for (const Value& item : list) value(item);
    }
    void write(const ValueMap& map) {
        byte(kMap);
        size(map.size());
        for (const auto& [key, item] : map) {
            value(key);
            value(item);
        }
    }

    std::vector<uint8_t>& _out;
};

// Reads from a bounded buffer; every read checks the bounds first.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    bool atEnd() const { return _pos == _size; }
    // Cannot wrap around, because _pos advances only after a check against this count.
    size_t remaining() const { return _size - _pos; }

    uint8_t byte() {
        need(1);
        return _data[_pos++];
    }

    template <typename T>
    T scalar() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, _data + _pos, sizeof(T));
        _pos += sizeof(T);
        return v;
    }

    size_t size() {
        const uint8_t first = byte();
        if (first < 254) return first;
        if (first == 254) return scalar<uint16_t>();
        return scalar<uint32_t>();
    }

    void align(size_t alignment) {
        // The outer modulo turns a full step into none: at position 3 with alignment 8 the padding
        // is 5, at position 16 it is (8 - 0) % 8 = 0.
        const size_t padding = (alignment - _pos % alignment) % alignment;
        need(padding);
        _pos += padding;
    }

    // The outermost value has depth 0 and contents are one deeper than their container, so a value
    // at depth 256 is still read and one at 257 throws.
    Value value(int depth = 0) {
        if (depth > kMaxDepth) throw CodecError("values nested too deeply");
        const uint8_t type = byte();
        switch (type) {
            case kNull: return Value();
            case kTrue: return Value(true);
            case kFalse: return Value(false);
            case kInt32: return Value(scalar<int32_t>());
            case kInt64: return Value(scalar<int64_t>());
            case kFloat64: align(8); return Value(scalar<double>());
            case kString: {
                const size_t n = size();
                need(n);
                std::string s(reinterpret_cast<const char*>(_data + _pos), n);
                _pos += n;
                return Value(std::move(s));
            }
            case kUint8List: return Value(array<uint8_t>());
            case kInt32List: return Value(array<int32_t>());
            case kInt64List: return Value(array<int64_t>());
            case kFloat64List: return Value(array<double>());
            case kFloat32List: return Value(array<float>());
            case kList: {
                const size_t n = size();
                // Every item takes at least one byte. Nothing is reserved up
                // front: a declared size is only a claim until the items are read.
                need(n);
                ValueList list;
                for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
                return Value(std::move(list));
            }
            case kMap: {
                const size_t n = size();
                // An entry needs at least two bytes, one for the key and one for the value. With 5
                // bytes left, at most 2 entries are accepted.
                if (n > remaining() / 2) throw CodecError("map size past the end of the message");
                ValueMap map;
                for (size_t i = 0; i < n; ++i) {
                    // The key is read in a statement of its own because the evaluation order of
                    // function arguments is unspecified, and the key's bytes come first.
                    Value key = value(depth + 1);
                    map.emplace_back(std::move(key), value(depth + 1));
                }
                return Value(std::move(map));
            }
            default: throw CodecError("unknown type byte " + std::to_string(type));
        }
    }

private:
    void need(size_t n) const {
        // Compares with what is left instead of adding n to the position, a sum that could
        // overflow.
        if (n > remaining()) throw CodecError("message ends early");
    }

    template <typename T>
    std::vector<T> array() {
        const size_t n = size();
        if (sizeof(T) > 1) align(sizeof(T));
        // Checked before the vector is allocated, so a false count cannot ask for more memory than
        // the message could fill. Dividing also avoids an overflow in n * sizeof(T): 20 bytes left
        // allow two 8-byte items.
        if (n > remaining() / sizeof(T)) throw CodecError("array size past the end of the message");
        std::vector<T> items(n);
        // An empty vector may return a null data pointer, which memcpy does not accept even for
        // zero bytes.
        if (n) std::memcpy(items.data(), _data + _pos, n * sizeof(T));
        _pos += n * sizeof(T);
        return items;
    }

    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
};

void expectEnd(const Reader& reader) {
    if (!reader.atEnd()) throw CodecError("unexpected bytes after the message");
}

// Null stands for an absent text, while a value of another type throws, with what naming the field
// in the error.
std::optional<std::string> optionalText(const Value& v, const char* what) {
    if (v.isNull()) return std::nullopt;
    if (const auto* s = v.as<std::string>()) return *s;
    throw CodecError(std::string(what) + " is not text");
}

}  // namespace

std::vector<uint8_t> StandardMessageCodec::encode(const Value& value) {
    std::vector<uint8_t> out;
    Writer(out).value(value);
    return out;
}

Value StandardMessageCodec::decode(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    Value value = reader.value();
    expectEnd(reader);
    return value;
}

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

std::vector<uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    std::vector<uint8_t> out;
    Writer writer(out);
    writer.value(Value(call.method));
    // Uses the same writer as the name, so the argument's alignment is counted from the start of
    // the call.
    writer.value(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const uint8_t* data, size_t size) const {
    Reader reader(data, size);
    Value name = reader.value();
    const auto* method = name.as<std::string>();
    if (!method) throw CodecError("method name is not text");
    // Braces guarantee evaluation from left to right, but the name was already read above. The
    // method pointer refers into that local, which must stay alive until it is copied here.
    MethodCall call{*method, reader.value()};
    expectEnd(reader);
    return call;
}

std::vector<uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const Value& result) const {
    std::vector<uint8_t> out;
    Writer writer(out);
    // A null result still gives two bytes, 0 and 0, so it differs from the empty reply that means
    // "not implemented".
    writer.byte(0);
    writer.value(result);
    return out;
}

std::vector<uint8_t> StandardMethodCodec::encodeErrorEnvelope(const MethodError& error) const {
    std::vector<uint8_t> out;
    Writer writer(out);
    writer.byte(1);
    writer.value(Value(error.code));
    // An absent message is written as null to keep the details in third place.
    writer.value(error.message ? Value(*error.message) : Value());
    writer.value(error.details);
    return out;
}

Envelope StandardMethodCodec::decodeEnvelope(const uint8_t* data, size_t size) const {
    Reader reader(data, size);
    const uint8_t kind = reader.byte();
    if (kind == 0) {
        Value result = reader.value();
        expectEnd(reader);
        return result;
    }
    if (kind != 1) throw CodecError("unknown envelope " + std::to_string(kind));
    const Value code = reader.value();
    const auto* codeText = code.as<std::string>();
    if (!codeText) throw CodecError("error code is not text");
    // The order of reads matters: the braces evaluate the message before the details, as they were
    // written. With parentheses of a function call that would not be guaranteed.
    MethodError error{*codeText, optionalText(reader.value(), "error message"), reader.value()};
    expectEnd(reader);
    return error;
}

}  // namespace embedding
