#pragma once
// One entry of the page's local storage as the page bridge carries it.

#include <QString>
#include <nlohmann/json.hpp>

class WebViewHookLocalStorageItem {
public:
    QString key;
    QString value;

    // Throws for a non-object, a key that is not text or a value that is
    // neither text nor null; a null or missing value reads as "".
    static WebViewHookLocalStorageItem fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const WebViewHookLocalStorageItem&) const = default;
};
