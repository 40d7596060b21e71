#pragma once
// Sits between one browser view (the main view or a pop-up window) and the
// home page: applies the host's fixed rules to the view's events, tells the
// home page what matters (WebViewCallbacks), hands downloads to the exports
// (WebViewDownloads), and is the host end of the page bridge.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "web_shell/navigation_rules.h"
#include "web_shell/webview_downloads.h"
#include "web_shell/webview_hook_download_request.h"
#include "web_shell/webview_hook_local_storage_item.h"
#include "engine/web_view.h"

class WebViewController;

// What the home page hears from its views; HomePageController implements it.
// Each event has a do-nothing default, so a listener takes only what it needs.
// A pop-up's controller passes on only its navigations and the microphone
// notice; loads, progress and the privacy page are the
// main view's.
class WebViewCallbacks {
public:
    // The main view's controller, once its view exists (from the factory).
    virtual void onWebViewCreated(WebViewController*) {}
    virtual void onWebViewLoadStart(const QString& /*url*/) {}
    virtual void onWebViewLoadStop(const QString& /*url*/) {}
    // The main view's page failed to load; told before its load stop.
    virtual void onWebViewLoadFailed(const QString& /*url*/, const WebResourceError& /*error*/) {}
    virtual void onWebViewProgressChanged(int /*progress*/) {}
    // The pop-up's view (null for the main view), the navigation, and an
    // operation that hides the pop-up. Answered at once: the engine decides
    // navigations synchronously. None: no decision.
    virtual std::optional<NavigationActionPolicy> onWebViewShouldOverrideUrlLoading(
        WebView* /*popupView*/, const NavigationAction& /*action*/, std::function<void()> /*hidePopup*/) {
        return std::nullopt;
    }
    // The notice text handed to the page; none: the page is told without one.
    virtual std::optional<QString> onWebViewMicrophonePermissionDenied() { return std::nullopt; }
    virtual void onWebViewOpenPrivacyAndSecurity(const QString& /*kind*/) {}

protected:
    WebViewCallbacks() = default;
    virtual ~WebViewCallbacks() = default;
};

class WebViewController : public QObject, public WebViewDecisions {
public:
    // Opens an address in a new pop-up window whose controller tells
    // `callbacks`; with `openIn` the engine opens it there for the page that asked.
    using WindowAnswer = std::function<bool(WebView& view)>;
    using PopupOpener =
        std::function<void(const QString& url, WebViewCallbacks* callbacks, const WindowAnswer& openIn)>;

    // `callbacks` (none: nobody listens) outlives the controller. Without
    // `openPopup`, the page's requests for a new window open nothing.
    explicit WebViewController(WebViewCallbacks* callbacks, WebViewRole role = WebViewRole::mainView,
                               PopupOpener openPopup = {}, QObject* parent = nullptr);
    ~WebViewController() override;

    // Takes this controller's pop-up window (made with this controller
    // answering its decisions) and loads the address in it, or has the engine
    // open the page's window there (`openIn`).
    void openPopupWindow(std::unique_ptr<PopupWindow> window, const QUrl& url, const WindowAnswer& openIn = {});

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
    // Asks the user for a service page's first request of a feature (SitePermissions).
    void onPermissionRequest(const PermissionRequest& request, PermissionAnswer answer) override;
    // Only the service's pages save through the file system access API.
    bool mayAccessPickedFiles(const QUrl& origin) override;

    // For the home page.
    QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> getLocalStorages(QStringList keys);
    QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> setLocalStorages(
        std::vector<WebViewHookLocalStorageItem> items);
    QCoro::Task<> loadUrl(QString url);

    // The bytes of a "data:" address, decoded by its ";base64" marker.
    static QByteArray decodeDataUrl(QByteArray address);

    bool skipNextNavigation() const { return _navigation.skipNextNavigation(); }
    QString toString() const;

private:
    using Handler = nlohmann::ordered_json (WebViewController::*)(const nlohmann::ordered_json&);

    WebView* _view();
    // Runs a page function with an optional JSON argument.
    QCoro::Task<std::optional<nlohmann::ordered_json>> _evaluateJavascript(
        std::optional<nlohmann::ordered_json> argument, QString functionName);
    void _useView(WebView* view);
    void _listenTo(WebViewEvents& events);
    void _addJavaScriptHandler();
    void _hidePopupWindow();
    // Whether the view shows one of the service's pages now.
    bool _showsServicePage();
    void _openInBrowser(const QUrl& url);
    void _openPrivacyAndSecurity(const QString& kind);
    QString _popupTitle() const;
    nlohmann::ordered_json _flutterDownloadBob(const nlohmann::ordered_json& arguments);
    nlohmann::ordered_json _flutterOpenPrivacyAndSecurity(const nlohmann::ordered_json& arguments);
    static std::optional<std::vector<WebViewHookLocalStorageItem>> _decodeItems(
        const std::optional<nlohmann::ordered_json>& result);

    // Where downloads go: nowhere for a window the home page opened for itself.
    WebViewDownloads* _exports() const;
    // What only the main view reports goes to the home page; a pop-up's stays here.
    WebViewCallbacks* _mainViewCallbacks() const { return _role == WebViewRole::mainView ? _callbacks : nullptr; }

    WebViewCallbacks* _callbacks;
    WebViewRole _role;
    PopupOpener _openPopup;
    WebView* _webView = nullptr;
    std::unique_ptr<PopupWindow> _popupWindow;
    NavigationRules _navigation;
    std::optional<QString> _lastStartedUrl;
    // The last navigation the rules cancelled: the engine then reports it as
    // aborted, which is no error.
    QUrl _cancelledUrl;
};
