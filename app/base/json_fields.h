#pragma once
// Typed reads of optional members of JSON records (the service's answers, the
// page's bridge calls, the track info): absent or null gives none, a value of
// another type throws.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace JsonFields {
// Throws "<record>\"<key>\" is not text"; `record` names whose member it is
// when the message needs it ("a download's ").
std::optional<QString> optionalText(const nlohmann::ordered_json& object, const char* key,
                                    std::string_view record = {});
std::optional<qint64> optionalInteger(const nlohmann::ordered_json& object, const char* key);
// True for a JSON integer that fits in 64 signed bits; 200.0 and "200" are not.
bool isInt64(const nlohmann::ordered_json& value);
}  // namespace JsonFields
