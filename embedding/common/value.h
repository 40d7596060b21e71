#pragma once
// A value that travels over a channel: exactly what the standard codec carries.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace embedding {

class Value;
using ValueList = std::vector<Value>;
// Entries keep the order in which they were written or received.
using ValueMap = std::vector<std::pair<Value, Value>>;

using ValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, ValueList, ValueMap,
                 std::vector<float>>;

class Value : public ValueVariant {
public:
    using ValueVariant::ValueVariant;
    Value() = default;
    Value(const char* text) : ValueVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    // Null when the value holds another type.
    template <typename T>
    const T* as() const {
        return std::get_if<T>(static_cast<const ValueVariant*>(this));
    }
    // The entry under a key when this is a map; null when it is not or the key is absent.
    const Value* find(const Value& key) const;

    friend bool operator==(const Value& a, const Value& b) {
        return static_cast<const ValueVariant&>(a) == static_cast<const ValueVariant&>(b);
    }
};

}  // namespace embedding
