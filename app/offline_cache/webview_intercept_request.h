#pragma once
// One call of the page's "flutterInterceptRequest" handler as the host reads it:
// the stage, the request and, after a response, its status, headers and body.

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

class WebViewInterceptRequest {
public:
    std::optional<QString> type;  // "onRequest", "onResponse" or "onError"
    QString url;                  // already normalised by the bridge
    std::optional<nlohmann::ordered_json> requestHeaders;   // a JSON object when present
    std::optional<nlohmann::ordered_json> responseHeaders;  // a JSON object when present
    std::optional<nlohmann::ordered_json> response;         // text, object or array
    std::optional<qint64> status;
    QString method;
    std::optional<QString> initiator;  // "fetch" or "ajax"
    std::optional<QString> message;

    // None for a record of the wrong shape; the reason goes to the error log.
    static std::optional<WebViewInterceptRequest> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // Lower-cased "content-type" response header; empty without one.
    QString contentType() const;
    // The "authorization" request header; empty without one.
    QString authorization() const;
    // The user id carried in the authorization header's token; 0 without one.
    qint64 userId() const;
    // The body as text: text itself, an object as compact JSON, else empty.
    QString responseText() const;
    bool isJson() const;
    bool isPlainText() const;
    // Worth keeping for an offline answer: a plain "GET" that succeeded with
    // a JSON or text body.
    bool cacheable() const;

    bool operator==(const WebViewInterceptRequest&) const = default;
};
