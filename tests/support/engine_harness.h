#pragma once
// Shared by the engine tests: the web view helper started once per process
// on a temporary data folder, a recorder of everything the host hears, and
// a main view that loads a page and evaluates expressions in it.

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "offline_cache/webview_intercept_request.h"
#include "offline_cache/webview_intercept_response.h"
#include "web_shell/webview_helper.h"
#include "support/event_loop.h"
#include "support/fake_default_browser.h"

class WebPopupWindow;

namespace EngineHarness {
// A test page's save(href, name): a click on a download link, as a person
// would make it.
inline const char* const kSaveFunction = R"(function save(href, name) {
  var link = document.createElement('a');
  link.href = href;
  if (name) link.download = name;
  document.body.appendChild(link);
  link.click();
}
)";

// WebViewHelper::init with the real scripts, a 1920 by 1080 screen and a
// data folder of its own; once per process.
void initOnce();

// The host's pop-up windows open now, shown or hidden.
QList<WebPopupWindow*> popupWindows();

// The simulator's page /app/try/NAME as it serves it, with an empty configuration.
std::string tryPage(const char* name);
}  // namespace EngineHarness

struct RecordedDownload {
    QByteArray bytes;
    QString filename;
    QString extension;
};

// The home page's side, recorded.
class HostRecorder : public WebViewCallbacks, public WebViewDownloads {
public:
    void onWebViewCreated(WebViewController* created) override { controller = created; }
    void onWebViewLoadStart(const QString& url) override { loadStarts.push_back(url); }
    void onWebViewLoadStop(const QString& url) override { loadStops.push_back(url); }
    std::optional<NavigationActionPolicy> onWebViewShouldOverrideUrlLoading(WebView* popupView,
                                                                             const NavigationAction& action,
                                                                             std::function<void()> hide) override;
    QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                        std::optional<QString> extension) override;
    void onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                               std::optional<QString> extension) override;
    void onWebViewDownloadFailed(const QString& reason) override;
    // What the offline cache's bridge handler hands its policy, recorded.
    std::optional<WebViewInterceptResponse> onWebViewInterceptRequest(
        const std::optional<WebViewInterceptRequest>& request);
    std::optional<QString> onWebViewMicrophonePermissionDenied() override { return microphoneNotice; }
    void onWebViewOpenPrivacyAndSecurity(const QString& kind) override { privacyKinds.push_back(kind); }

    std::function<std::optional<WebViewInterceptResponse>(const WebViewInterceptRequest&)> policy;
    std::optional<QString> microphoneNotice;
    std::function<std::optional<NavigationActionPolicy>(WebView* popupView, const NavigationAction& action,
                                                        std::function<void()> hide)>
        navigationPolicy;
    // Downloads the engine writes itself; without one they are dropped.
    std::function<void(FileDownload& download, std::optional<QString> filename, std::optional<QString> extension)>
        saveDownload;
    std::function<void(const QString& reason)> downloadFailed;
    // Bytes the host has in hand, handed on as well as recorded.
    std::function<QCoro::Task<>(QByteArray bytes, std::optional<QString> filename, std::optional<QString> extension)>
        downloadFile;

    std::vector<WebViewInterceptRequest> intercepts;
    std::vector<QString> loadStarts;
    std::vector<QString> loadStops;
    std::vector<RecordedDownload> downloads;
    std::vector<QString> privacyKinds;
    WebViewController* controller = nullptr;
    // What the views hand to the default browser, kept from the desktop's.
    FakeDefaultBrowser browser;
};

class WebEngineView;

class MainView {
public:
    // Creates the main view for `url`, shows it and waits for the load to end.
    MainView(HostRecorder& host, const QString& url);
    ~MainView();

    // The JSON value of an expression in the page (none for undefined/null).
    std::optional<nlohmann::ordered_json> eval(const QString& expression, ScriptWorld world = ScriptWorld::page);
    // Polls the expression until it gives a value.
    std::optional<nlohmann::ordered_json> waitForValue(const QString& expression,
                                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Loads another address and waits for its load to end.
    bool load(const QString& url);
    WebEngineView* widget() const { return _view; }
    bool loaded() const { return _loaded; }
    // Shows `window` (which holds `view`) and gives the page the keyboard, as
    // a click on the window would; false when it does not get it.
    static bool focusPage(QWidget* window, WebEngineView* view);

private:
    HostRecorder& _host;
    WebViewDownloads::Registration _downloads;
    WebEngineView* _view;
    bool _loaded = false;
};
