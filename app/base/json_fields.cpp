#include "base/json_fields.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace JsonFields {
namespace {
[[noreturn]] void wrongType(std::string_view record, const char* key, const char* expected) {
    throw std::runtime_error(std::string(record) + "\"" + key + "\" is not " + expected);
}
}  // namespace

std::optional<QString> optionalText(const nlohmann::ordered_json& object, const char* key,
                                    std::string_view record) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) wrongType(record, key, "text");
    const auto& text = it->get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<qint64> optionalInteger(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) wrongType({}, key, "an integer");
    if (!isInt64(*it)) wrongType({}, key, "a 64-bit integer");
    return it->get<qint64>();
}

bool isInt64(const nlohmann::ordered_json& value) {
    if (!value.is_number_integer()) return false;
    return !value.is_number_unsigned() ||
           value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
}
}  // namespace JsonFields
