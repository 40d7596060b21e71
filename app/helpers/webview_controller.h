#pragma once
// Sits between one browser view (the main view or a pop-up window) and the
// home page: applies the host's fixed rules to the view's events, forwards
// what matters through the callbacks, and is the host end of the page bridge.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "helpers/navigation_rules.h"
#include "models/webview_hook_download_request.h"
#include "models/webview_hook_local_storage_item.h"
#include "models/webview_intercept_request.h"
#include "models/webview_intercept_response.h"
#include "platform/file_download.h"
#include "platform/web_view.h"

class WebViewController;

// What the home page hears from its views. Every member may be empty.
struct WebViewCallbacks {
    std::function<void(WebViewController*)> onWebViewCreated;
    std::function<void(const QString& url)> onWebViewLoadStart;
    std::function<void(const QString& url)> onWebViewLoadStop;
    std::function<void(int progress)> onWebViewProgressChanged;
    // The pop-up's view (null for the main view), the navigation, and an
    // operation that hides the pop-up. Answered at once: the engine decides
    // navigations synchronously. None: no decision.
    std::function<std::optional<NavigationActionPolicy>(WebView* popupView, const NavigationAction& action,
                                                        std::function<void()> hidePopup)>
        onWebViewShouldOverrideUrlLoading;
    std::function<QCoro::Task<>(QByteArray bytes, std::optional<QString> filename,
                                std::optional<QString> extension)>
        onWebViewDownloadFile;
    // A download the engine writes to disk itself: the callee picks the file
    // (download.saveTo) before it returns, or nothing is saved.
    std::function<void(FileDownload& download, std::optional<QString> filename, std::optional<QString> extension)>
        onWebViewSaveDownload;
    // A download whose content cannot be saved at all; the reason.
    std::function<void(const QString& reason)> onWebViewDownloadFailed;
    std::function<std::optional<WebViewInterceptResponse>(std::optional<WebViewInterceptRequest> request)>
        onWebViewInterceptRequest;
    std::function<std::optional<QString>()> onWebViewMicrophonePermissionDenied;
    std::function<void(const QString& kind)> onWebViewOpenPrivacyAndSecurity;

    // What a pop-up window hears of these: its navigations, downloads,
    // requests and the microphone notice; no load or progress reports.
    WebViewCallbacks forPopup() const;
};

class WebViewController : public QObject, public WebViewDecisions {
public:
    // Opens an address in a new pop-up window whose controller hears `callbacks`.
    using PopupOpener = std::function<void(const QString& url, WebViewCallbacks callbacks)>;

    // Without `openPopup`, the page's requests for a new window open nothing.
    explicit WebViewController(WebViewCallbacks callbacks, PopupOpener openPopup = {}, QObject* parent = nullptr);
    ~WebViewController() override;

    // Takes this controller's pop-up window (made with this controller
    // answering its decisions) and loads the address in it.
    void openPopupWindow(std::unique_ptr<PopupWindow> window, const QUrl& url);

    // The view's events: the view is heard from onWebViewCreated (the main
    // view) or openPopupWindow (a pop-up) on, each event by the method of
    // its name (see _listenTo).
    void onWebViewCreated(WebView* view);
    void onBrowserCreated();
    void onLoadStart(const QUrl& url);
    void onLoadStop(const QUrl& url);
    void onProgressChanged(int progress);
    void onReceivedError(const WebResourceRequest& request, const WebResourceError& error);
    void onConsoleMessage(const ConsoleMessage& message);
    bool onCreateWindow(const CreateWindowRequest& request);
    void onDownloadStartRequest(const DownloadStartRequest& request);
    void onExit();

    // The decisions the view asks for.
    NavigationActionPolicy shouldOverrideUrlLoading(const NavigationAction& action) override;
    NavigationActionPolicy onNavigationResponse(const NavigationResponse& response) override;
    std::optional<WebResourceResponse> shouldInterceptRequest(const WebResourceRequest& request) override;
    PermissionResponse onPermissionRequest(const PermissionRequest& request) override;

    // For the home page.
    QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> getLocalStorages(QStringList keys);
    QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> setLocalStorages(
        std::vector<WebViewHookLocalStorageItem> items);
    QCoro::Task<> loadUrl(QString url);

    // Runs a page function with an optional JSON argument.
    QCoro::Task<std::optional<nlohmann::ordered_json>> _evaluateJavascript(
        std::optional<nlohmann::ordered_json> argument, QString functionName);
    // The bytes of a "data:" address, decoded by its ";base64" marker.
    static QByteArray decodeDataUrl(QByteArray address);

    bool skipNextNavigation() const { return _navigation.skipNextNavigation(); }
    PopupWindow* popupWindow() const { return _popupWindow.get(); }
    QString toString() const;

private:
    using Handler = nlohmann::ordered_json (WebViewController::*)(const nlohmann::ordered_json&);

    WebView* _viewController();
    void _useView(WebView* view);
    void _listenTo(WebViewEvents& events);
    void _addJavaScriptHandler();
    void _hidePopupWindow();
    QString _popupTitle() const;
    nlohmann::ordered_json _flutterDownloadBob(const nlohmann::ordered_json& arguments);
    nlohmann::ordered_json _flutterInterceptRequest(const nlohmann::ordered_json& arguments);
    nlohmann::ordered_json _flutterOpenPrivacyAndSecurity(const nlohmann::ordered_json& arguments);
    static std::optional<std::vector<WebViewHookLocalStorageItem>> _decodeItems(
        const std::optional<nlohmann::ordered_json>& result);

    WebViewCallbacks _callbacks;
    PopupOpener _openPopup;
    WebView* _webView = nullptr;
    std::unique_ptr<PopupWindow> _popupWindow;
    NavigationRules _navigation;
    std::optional<QString> _lastStartedUrl;
};
