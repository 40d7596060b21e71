#pragma once
// The home screen's controller: what the host does with the main web view's
// events.

#include <optional>

#include "models/webview_intercept_request.h"
#include "models/webview_intercept_response.h"

class HomePageController {
public:
    // Cache policy for the page's API requests: a time limit before the
    // request, keep a cacheable answer, answer a failed request from the store.
    std::optional<WebViewInterceptResponse> onWebViewInterceptRequest(
        const std::optional<WebViewInterceptRequest>& request);
};
