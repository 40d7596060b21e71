#include "account/user_model.h"

#include <stdexcept>

#include "base/json_fields.h"

namespace {
nlohmann::ordered_json orNull(const std::optional<QString>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json();
}
nlohmann::ordered_json orNull(const std::optional<qint64>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}
void requireObject(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("the user record is not a JSON object");
}
}  // namespace

UserBasicModel UserBasicModel::fromJson(const nlohmann::ordered_json& json) {
    requireObject(json);
    using namespace JsonFields;
    return {optionalText(json, "api_token"),     optionalText(json, "nickname"),
            optionalText(json, "avatar"),        optionalText(json, "country_code"),
            optionalText(json, "telephone"),     optionalText(json, "email"),
            optionalInteger(json, "created_at"), optionalInteger(json, "last_login_time"),
            optionalInteger(json, "status"),     optionalInteger(json, "user_id")};
}

nlohmann::ordered_json UserBasicModel::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["api_token"] = orNull(apiToken);
    json["nickname"] = orNull(nickname);
    json["avatar"] = orNull(avatar);
    json["country_code"] = orNull(countryCode);
    json["telephone"] = orNull(telephone);
    json["email"] = orNull(email);
    json["created_at"] = orNull(createdAt);
    json["last_login_time"] = orNull(lastLoginTime);
    json["status"] = orNull(status);
    json["user_id"] = orNull(userId);
    return json;
}

UserBusinessModel::UserBusinessModel(nlohmann::ordered_json data) {
    requireObject(data);
    JsonFields::optionalInteger(data, "user_id");
    for (const char* key : {"nickname", "email", "avatar"}) JsonFields::optionalText(data, key);
    _data = std::move(data);
}

nlohmann::ordered_json UserBusinessModel::toJson() const {
    return _data.value_or(nlohmann::ordered_json::object());
}

QString UserBusinessModel::toJsonString() const { return QString::fromStdString(toJson().dump()); }
