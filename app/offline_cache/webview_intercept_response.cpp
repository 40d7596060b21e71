#include "offline_cache/webview_intercept_response.h"

#include <stdexcept>

#include "base/json_fields.h"

WebViewInterceptResponse WebViewInterceptResponse::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("the answer is not a JSON object");
    WebViewInterceptResponse answer;
    if (const auto it = json.find("response"); it != json.end() && !it->is_null()) answer.response = *it;
    answer.contentType = JsonFields::optionalText(json, "content_type");
    if (const auto it = json.find("timeout"); it != json.end() && !it->is_null()) {
        if (!JsonFields::isInt64(*it)) throw std::runtime_error("\"timeout\" is not a 64-bit integer");
        answer.timeout = it->get<qint64>();
    }
    return answer;
}

nlohmann::ordered_json WebViewInterceptResponse::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (response) json["response"] = *response;
    if (contentType && !contentType->isEmpty()) json["content_type"] = contentType->toStdString();
    if (timeout && *timeout > 10) json["timeout"] = *timeout;
    return json;
}
