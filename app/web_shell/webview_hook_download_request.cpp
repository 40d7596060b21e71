/*
 * Converts a blob download to and from the JSON that host and page exchange, refusing malformed
 * input with an exception.
 */
#include "web_shell/webview_hook_download_request.h"

#include <stdexcept>

#include "base/json_fields.h"

namespace {
const char* const kRecord = "a download's ";

// An empty text stays "" in the JSON; only an absent value becomes null.
nlohmann::ordered_json textOrNull(const std::optional<QString>& value) {
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}
}  // namespace

WebViewHookDownloadRequest WebViewHookDownloadRequest::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("a download is not a JSON object");
    // The key is checked first because indexing a const JSON object with a missing key is
    // undefined behaviour.
    if (!json.contains("url") || !json["url"].is_string())
        throw std::runtime_error("a download's \"url\" is not text");
    return {JsonFields::optionalText(json, "filename", kRecord), QString::fromStdString(json["url"].get<std::string>()),
            JsonFields::optionalText(json, "mimeType", kRecord), JsonFields::optionalText(json, "base64", kRecord)};
}

nlohmann::ordered_json WebViewHookDownloadRequest::toJson() const {
    return {{"filename", textOrNull(filename)},
            {"url", url.toStdString()},
            {"mimeType", textOrNull(mimeType)},
            {"base64", textOrNull(base64)}};
}
