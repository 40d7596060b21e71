#pragma once
// The browser view as the controllers see it: a view that runs page
// functions, loads addresses and answers named bridge calls; a separate
// pop-up window around such a view; and the receiver of a view's events.
// The engine-backed classes implement these, and tests use fakes.

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/web_view_types.h"

// A host handler: the call's arguments (a JSON array) and the address of the
// page that made the call; the answer goes back to the page.
using JavaScriptHandler =
    std::function<nlohmann::ordered_json(const nlohmann::ordered_json& arguments, const QUrl& pageUrl)>;

class WebView {
public:
    virtual ~WebView() = default;

    // Runs one expression (an optional final ";" is allowed) in the page;
    // none when it fails, is missing or gives undefined, null or a promise.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> evaluateJavascript(QString source) = 0;
    virtual void loadUrl(const QUrl& url) = 0;
    virtual bool hasJavaScriptHandler(const QString& name) const = 0;
    virtual void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) = 0;
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;
};

class PopupWindow {
public:
    virtual ~PopupWindow() = default;
    virtual WebView* webView() = 0;
    virtual QString title() const = 0;
    virtual void hide() = 0;
};

class WebViewEventReceiver {
public:
    virtual ~WebViewEventReceiver() = default;

    virtual void onWebViewCreated(WebView* view) = 0;
    virtual void onBrowserCreated() = 0;
    virtual void onLoadStart(const QUrl& url) = 0;
    virtual void onLoadStop(const QUrl& url) = 0;
    virtual void onProgressChanged(int progress) = 0;
    virtual void onReceivedError(const WebResourceRequest& request, const WebResourceError& error) = 0;
    virtual void onConsoleMessage(const ConsoleMessage& message) = 0;
    virtual NavigationActionPolicy shouldOverrideUrlLoading(const NavigationAction& action) = 0;
    virtual bool onCreateWindow(const CreateWindowRequest& request) = 0;
    virtual NavigationActionPolicy onNavigationResponse(const NavigationResponse& response) = 0;
    virtual void onDownloadStartRequest(const DownloadStartRequest& request) = 0;
    virtual std::optional<WebResourceResponse> shouldInterceptRequest(const WebResourceRequest& request) = 0;
    virtual PermissionResponse onPermissionRequest(const PermissionRequest& request) = 0;
    virtual void onExit() = 0;
};
