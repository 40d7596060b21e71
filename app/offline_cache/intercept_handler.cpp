#include "offline_cache/intercept_handler.h"

#include "core/web_addresses.h"
#include "offline_cache/cache_policy.h"
#include "web_shell/bridge_handlers.h"

using json = nlohmann::ordered_json;

void InterceptHandler::registerBridgeHandler(Policy policy) {
    if (!policy) policy = &CachePolicy::onWebViewInterceptRequest;
    BridgeHandlers::add(QStringLiteral("flutterInterceptRequest"), [policy](const json& arguments) -> json {
        if (arguments.empty()) return nullptr;
        json record = arguments[0];
        if (!record.is_object() || !record.contains("url") || !record["url"].is_string()) return nullptr;
        // Stored and looked up under the canonical address.
        record["url"] =
            WebAddresses::normalizeUrl(QString::fromStdString(record["url"].get<std::string>())).toStdString();
        const auto response = policy(WebViewInterceptRequest::fromJson(record));
        return response ? response->toJson() : json(nullptr);
    });
}
