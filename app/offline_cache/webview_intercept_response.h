#pragma once
// The host's answer to one interception call: a time limit for the request,
// or a stored body with which the page completes a failed request.

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

class WebViewInterceptResponse {
public:
    std::optional<nlohmann::ordered_json> response;
    std::optional<QString> contentType;
    std::optional<qint64> timeout;  // milliseconds

    // Reads the answer's JSON object ("response", "content_type", "timeout");
    // throws std::runtime_error for a value of the wrong type.
    static WebViewInterceptResponse fromJson(const nlohmann::ordered_json& json);
    // Leaves out what the page must not see: an empty content type and a
    // timeout of 10 ms or less.
    nlohmann::ordered_json toJson() const;

    bool operator==(const WebViewInterceptResponse&) const = default;
};
