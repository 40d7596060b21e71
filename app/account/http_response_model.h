#pragma once
// The maker's JSON envelope {"status", "message", "data"} of the account API
// and the download service.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct HttpResponseModel {
    std::optional<qint64> status;
    std::optional<QString> message;
    std::optional<nlohmann::ordered_json> data;  // any JSON value; absent stays absent

    // Throws when the value is not an object or "status"/"message" have the wrong type.
    static HttpResponseModel fromJson(const nlohmann::ordered_json& json);
    // The envelope of an answer body: none for an empty body (or JSON null);
    // throws when the body is not JSON or not an envelope.
    static std::optional<HttpResponseModel> fromBody(const QByteArray& contentType, const QByteArray& body);
    nlohmann::ordered_json toJson() const;
};
