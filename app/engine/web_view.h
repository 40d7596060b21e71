#pragma once
// The browser view as the controllers see it: a view that runs page
// functions, loads addresses and answers named bridge calls; a separate
// pop-up window around such a view; the events a view reports and the
// decisions it asks for. The engine-backed classes implement these, and
// tests use fakes.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/user_script.h"
#include "engine/web_view_types.h"

// A host handler: the call's arguments (a JSON array) and the address of the
// page that made the call; the answer goes back to the page.
using JavaScriptHandler =
    std::function<nlohmann::ordered_json(const nlohmann::ordered_json& arguments, const QUrl& pageUrl)>;

// What a view tells whoever listens; nothing answers. Delivered at once on
// the UI thread, so a download's offer is still valid in the handler. A
// handler keeps its exceptions: none may unwind through the delivery.
class WebViewEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void loadStarted(const QUrl& url);
    void loadStopped(const QUrl& url);
    void progressChanged(int progress);
    void loadFailed(const WebResourceRequest& request, const WebResourceError& error);
    void consoleMessage(const ConsoleMessage& message);
    // Opened by the engine only in a pop-up the host gives it (openIn): the
    // host opens its own window, or none.
    void windowRequested(const CreateWindowRequest& request);
    void downloadStarted(const DownloadStartRequest& request);
    // The user asked for a link to open in their browser (the page's menu).
    void browserLinkRequested(const QUrl& url);
    // The pop-up window around the view closed; the view says nothing after.
    void closed();
};

// What a view asks and waits for: the engine needs the first three answers
// at once; a permission may be answered later.
class WebViewDecisions {
public:
    using PermissionAnswer = std::function<void(const PermissionResponse& response)>;

    virtual ~WebViewDecisions() = default;

    virtual NavigationActionPolicy shouldOverrideUrlLoading(const NavigationAction& action) = 0;
    virtual NavigationActionPolicy onNavigationResponse(const NavigationResponse& response) = 0;
    virtual std::optional<WebResourceResponse> shouldInterceptRequest(const WebResourceRequest& request) = 0;
    // Calls `answer` once, before returning or later (after a question to the user).
    virtual void onPermissionRequest(const PermissionRequest& request, PermissionAnswer answer) = 0;
    // Whether pages of `origin` may read and write the files their user
    // picked in their file dialogs (the file system access API).
    virtual bool mayAccessPickedFiles(const QUrl& /*origin*/) { return false; }
};

class WebView {
public:
    virtual ~WebView() = default;

    // Runs one expression (an optional final ";" is allowed) in the page's
    // main frame, in the given script world; none when it fails, is missing
    // or gives undefined, null or a promise.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> evaluateJavascript(
        QString source, ScriptWorld world = ScriptWorld::page) = 0;
    virtual void loadUrl(const QUrl& url) = 0;
    virtual bool hasJavaScriptHandler(const QString& name) const = 0;
    virtual void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) = 0;
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;
    virtual WebViewEvents& events() = 0;
};

class PopupWindow {
public:
    virtual ~PopupWindow() = default;
    virtual WebView* webView() = 0;
    virtual QString title() const = 0;
    // Hidden for good: nothing shows it again, and its page may be freed.
    virtual void hide() = 0;
};

