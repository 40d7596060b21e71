#pragma once
// Typed reads of optional members of the service's JSON records: absent or null
// gives none, a value of another type throws.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace JsonFields {
std::optional<QString> optionalText(const nlohmann::ordered_json& object, const char* key);
std::optional<qint64> optionalInteger(const nlohmann::ordered_json& object, const char* key);
}  // namespace JsonFields
