#include "models/webview_intercept_response.h"

#include <limits>
#include <stdexcept>

WebViewInterceptResponse WebViewInterceptResponse::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("the answer is not a JSON object");
    WebViewInterceptResponse answer;
    if (const auto it = json.find("response"); it != json.end() && !it->is_null()) answer.response = *it;
    if (const auto it = json.find("content_type"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) throw std::runtime_error("\"content_type\" is not text");
        answer.contentType = QString::fromStdString(it->get<std::string>());
    }
    if (const auto it = json.find("timeout"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer() ||
            (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
            throw std::runtime_error("\"timeout\" is not a 64-bit integer");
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
