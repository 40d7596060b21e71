#pragma once
// A blob download handed between host and page: the host sends it without
// content, the page sends it back with the content in Base64.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class WebViewHookDownloadRequest {
public:
    std::optional<QString> filename;
    QString url;
    std::optional<QString> mimeType;
    std::optional<QString> base64;

    // Throws unless "url" is text and every other key is text, null or absent.
    static WebViewHookDownloadRequest fromJson(const nlohmann::ordered_json& json);
    // All four keys; absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const WebViewHookDownloadRequest&) const = default;
};
