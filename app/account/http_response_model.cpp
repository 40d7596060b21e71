#include "account/http_response_model.h"

#include <stdexcept>

#include "base/json_fields.h"

HttpResponseModel HttpResponseModel::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("the answer is not a JSON object");
    HttpResponseModel model;
    model.status = JsonFields::optionalInteger(json, "status");
    model.message = JsonFields::optionalText(json, "message");
    if (json.contains("data")) model.data = json.at("data");
    return model;
}

std::optional<HttpResponseModel> HttpResponseModel::fromBody(const QByteArray& contentType,
                                                             const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    if (!contentType.toLower().contains("application/json"))
        throw std::runtime_error("the answer is not JSON");
    const auto json = nlohmann::ordered_json::parse(body.begin(), body.end());
    if (json.is_null()) return std::nullopt;
    return fromJson(json);
}

nlohmann::ordered_json HttpResponseModel::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = status ? nlohmann::ordered_json(*status) : nlohmann::ordered_json();
    json["message"] = message ? nlohmann::ordered_json(message->toStdString()) : nlohmann::ordered_json();
    json["data"] = data.value_or(nlohmann::ordered_json());
    return json;
}
