#include "offline_cache/webview_intercept_request.h"

#include <stdexcept>
#include <string>

#include "base/json_fields.h"
#include "base/logger_helper.h"
#include "account/user_id.h"

namespace {
using Json = nlohmann::ordered_json;

QString toQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Compact JSON; invalid UTF-8 in a hand-built value must not throw here.
QString encode(const Json& value) {
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString requiredText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return toQString(it->get_ref<const std::string&>());
}

std::optional<Json> optionalMap(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw std::runtime_error(std::string("\"headers\".\"") + key + "\" is not a map");
    return *it;
}

// Only a JSON integer is a status; 200.0, "200" and out-of-range numbers are not.
std::optional<qint64> optionalStatus(const Json& object) {
    const auto it = object.find("status");
    if (it == object.end() || !JsonFields::isInt64(*it)) return std::nullopt;
    return it->get<qint64>();
}

// A header value as text: text itself, anything else as its JSON form.
QString header(const std::optional<Json>& headers, const char* name) {
    if (!headers) return {};
    const auto it = headers->find(name);
    if (it == headers->end() || it->is_null()) return {};
    if (it->is_string()) return toQString(it->get_ref<const std::string&>());
    return encode(*it);
}

WebViewInterceptRequest decode(const Json& json) {
    if (!json.is_object()) throw std::runtime_error("the record is not a JSON object");
    WebViewInterceptRequest request;
    request.url = requiredText(json, "url");
    request.method = requiredText(json, "method");
    // JSON null counts as absent, like a missing key.
    request.type = JsonFields::optionalText(json, "type");
    request.initiator = JsonFields::optionalText(json, "initiator");
    request.message = JsonFields::optionalText(json, "message");
    const auto headers = json.find("headers");
    if (headers == json.end() || !headers->is_object())
        throw std::runtime_error("\"headers\" is not a map");
    request.requestHeaders = optionalMap(*headers, "request");
    request.responseHeaders = optionalMap(*headers, "response");
    request.status = optionalStatus(json);
    if (const auto it = json.find("response"); it != json.end() && !it->is_null()) request.response = *it;
    return request;
}

}  // namespace

std::optional<WebViewInterceptRequest> WebViewInterceptRequest::fromJson(const Json& json) {
    try {
        return decode(json);
    } catch (const std::exception& error) {
        logger.e(QStringLiteral("WebViewInterceptRequest fromJson error: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

nlohmann::ordered_json WebViewInterceptRequest::toJson() const {
    Json json = Json::object();
    if (type) json["type"] = type->toStdString();
    json["url"] = url.toStdString();
    Json headers = Json::object();
    if (requestHeaders) headers["request"] = *requestHeaders;
    if (responseHeaders) headers["response"] = *responseHeaders;
    json["headers"] = std::move(headers);
    if (response) json["response"] = *response;
    if (status) json["status"] = *status;
    json["method"] = method.toStdString();
    if (initiator) json["initiator"] = initiator->toStdString();
    if (message) json["message"] = message->toStdString();
    return json;
}

QString WebViewInterceptRequest::contentType() const { return header(responseHeaders, "content-type").toLower(); }

QString WebViewInterceptRequest::authorization() const { return header(requestHeaders, "authorization"); }

qint64 WebViewInterceptRequest::userId() const { return userIdFromToken(authorization()); }

QString WebViewInterceptRequest::responseText() const {
    if (!response) return {};
    if (response->is_string()) return toQString(response->get_ref<const std::string&>());
    if (response->is_object()) return encode(*response);
    return {};
}

// A text body must really be JSON: an error page sent as JSON would otherwise
// replace the last good answer in the store.
bool WebViewInterceptRequest::isJson() const {
    return contentType().contains(QStringLiteral("application/json")) && response &&
           (response->is_object() ||
            (response->is_string() && nlohmann::json::accept(response->get_ref<const std::string&>())));
}

bool WebViewInterceptRequest::isPlainText() const {
    return contentType().contains(QStringLiteral("text/plain")) && response && response->is_string();
}

bool WebViewInterceptRequest::cacheable() const {
    return method == QStringLiteral("GET") && status == 200 && (isJson() || isPlainText());
}
