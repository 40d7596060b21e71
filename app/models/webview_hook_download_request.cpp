#include "models/webview_hook_download_request.h"

#include <stdexcept>

namespace {
std::optional<QString> optionalText(const nlohmann::ordered_json& json, const char* key) {
    if (!json.contains(key) || json[key].is_null()) return std::nullopt;
    if (!json[key].is_string()) throw std::runtime_error(std::string("a download's \"") + key + "\" is not text");
    return QString::fromStdString(json[key].get<std::string>());
}

nlohmann::ordered_json textOrNull(const std::optional<QString>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}
}  // namespace

WebViewHookDownloadRequest WebViewHookDownloadRequest::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("a download is not a JSON object");
    if (!json.contains("url") || !json["url"].is_string())
        throw std::runtime_error("a download's \"url\" is not text");
    return {optionalText(json, "filename"), QString::fromStdString(json["url"].get<std::string>()),
            optionalText(json, "mimeType"), optionalText(json, "base64")};
}

nlohmann::ordered_json WebViewHookDownloadRequest::toJson() const {
    return {{"filename", textOrNull(filename)},
            {"url", url.toStdString()},
            {"mimeType", textOrNull(mimeType)},
            {"base64", textOrNull(base64)}};
}
