/*
 * Converts a local storage entry to and from JSON, throwing on a malformed shape.
 */
#include "web_shell/webview_hook_local_storage_item.h"

#include <stdexcept>

WebViewHookLocalStorageItem WebViewHookLocalStorageItem::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) throw std::runtime_error("a local storage item is not a JSON object");
    if (!json.contains("key") || !json["key"].is_string())
        throw std::runtime_error("a local storage item's \"key\" is not text");
    WebViewHookLocalStorageItem item{QString::fromStdString(json["key"].get<std::string>()), QString()};
    // Null and missing both leave the value empty, so an item read with a null value is written
    // back by toJson with "".
    if (json.contains("value") && !json["value"].is_null()) {
        if (!json["value"].is_string()) throw std::runtime_error("a local storage item's \"value\" is not text");
        item.value = QString::fromStdString(json["value"].get<std::string>());
    }
    return item;
}

// QString holds UTF-16 and the JSON library expects UTF-8, hence the conversions.
nlohmann::ordered_json WebViewHookLocalStorageItem::toJson() const {
    return {{"key", key.toStdString()}, {"value", value.toStdString()}};
}
