#include "models/json_fields.h"

#include <stdexcept>
#include <string>

namespace JsonFields {
namespace {
[[noreturn]] void wrongType(const char* key, const char* expected) {
    throw std::runtime_error(std::string("\"") + key + "\" is not " + expected);
}
}  // namespace

std::optional<QString> optionalText(const nlohmann::ordered_json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    if (!object.at(key).is_string()) wrongType(key, "text");
    return QString::fromStdString(object.at(key).get<std::string>());
}

std::optional<qint64> optionalInteger(const nlohmann::ordered_json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    const auto& value = object.at(key);
    if (!value.is_number_integer()) wrongType(key, "an integer");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        wrongType(key, "a 64-bit integer");
    return value.get<qint64>();
}
}  // namespace JsonFields
