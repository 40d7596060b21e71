#pragma once
// The user records of the account API: the basic record a sign-in state gives,
// and the product's own record, kept whole for the page.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct UserBasicModel {
    std::optional<QString> apiToken;
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    std::optional<QString> countryCode;
    std::optional<QString> telephone;
    std::optional<QString> email;
    std::optional<qint64> createdAt;
    std::optional<qint64> lastLoginTime;
    std::optional<qint64> status;
    std::optional<qint64> userId;

    // Throws when a present value has another type.
    static UserBasicModel fromJson(const nlohmann::ordered_json& json);
    // All ten keys, absent values as null.
    nlohmann::ordered_json toJson() const;
};

class UserBusinessModel {
public:
    UserBusinessModel() = default;
    // Keeps the object unchanged; throws when "user_id" is not an integer or
    // "nickname", "email" or "avatar" are not text where present.
    explicit UserBusinessModel(nlohmann::ordered_json data);
    static UserBusinessModel fromJson(const nlohmann::ordered_json& json) { return UserBusinessModel(json); }

    const std::optional<nlohmann::ordered_json>& data() const { return _data; }
    nlohmann::ordered_json toJson() const;
    QString toJsonString() const;

private:
    std::optional<nlohmann::ordered_json> _data;
};
