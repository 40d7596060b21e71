#pragma once
// The bridge handler "flutterInterceptRequest": the page's hooks report each
// API request, its answer or its failure, and the cache policy answers.

#include <functional>
#include <optional>

#include "offline_cache/webview_intercept_request.h"
#include "offline_cache/webview_intercept_response.h"

class InterceptHandler {
public:
    using Policy =
        std::function<std::optional<WebViewInterceptResponse>(const std::optional<WebViewInterceptRequest>&)>;

    // Adds the handler to every view; tests hand in a policy of their own.
    static void registerBridgeHandler(Policy policy = {});
};
