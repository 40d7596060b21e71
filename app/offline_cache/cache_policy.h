#pragma once
// The cache policy for the page's API requests: a time limit before the
// request, keep a cacheable answer, answer a failed request from the store.

#include <optional>

#include "offline_cache/webview_intercept_request.h"
#include "offline_cache/webview_intercept_response.h"

class CachePolicy {
public:
    // None: the page goes on as without the host.
    static std::optional<WebViewInterceptResponse> onWebViewInterceptRequest(
        const std::optional<WebViewInterceptRequest>& request);
};
