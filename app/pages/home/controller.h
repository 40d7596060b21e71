#pragma once
// The home screen's controller: what the host does with the events of the
// main web view and its pop-ups (loading overlay, navigation policy, outside
// sign-ins, downloads, the microphone notice), the API cache policy, and the
// tray's dialogs.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "helpers/webview_controller.h"
#include "models/webview_intercept_request.h"
#include "models/webview_intercept_response.h"
#include "pages/home/dialogs.h"
#include "pages/home/retry_schedule.h"

class HomePageController : public QObject, public WebViewCallbacks {
    Q_OBJECT

signals:
    void isLoadingChanged(bool loading);
    void progressChanged(double progress);
    void isUnreachableChanged(bool unreachable);

public:
    // Dialogs default to the Qt ones; tests hand in fakes.
    explicit HomePageController(std::shared_ptr<HomeDialogs> dialogs = nullptr);
    ~HomePageController() override;

    // Subscribes to the event bus and removes what exports of an earlier run
    // left unfinished; only the first call acts.
    void init();

    // The launch overlay shows while the page loads; its bar follows the
    // progress (0.0 to 1.0). Each tells its changes, and only those, by its signal.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(HomePageController, bool, isLoading, true,
                                         &HomePageController::isLoadingChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(HomePageController, double, progress, 0.0,
                                         &HomePageController::progressChanged)
    // The first page could not reach the service: the home screen shows the
    // program's own notice with a Retry button, and the page is tried again
    // by itself (RetrySchedule, and at once when the network comes back).
    // Once a page has loaded it stays false: the cache carries the page.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(HomePageController, bool, isUnreachable, false,
                                         &HomePageController::isUnreachableChanged)
    // Guarded: the main view and its controller go when the window closes.
    QPointer<WebViewController> webViewController;

    // What the views report (WebViewCallbacks).
    void onWebViewCreated(WebViewController* controller) override;
    void onWebViewLoadStart(const QString& url) override;
    void onWebViewLoadStop(const QString& url) override;
    void onWebViewLoadFailed(const QString& url, const WebResourceError& error) override;
    // The notice's Retry button: the page that failed, at once.
    void retry();
    void onWebViewProgressChanged(int progress) override { onProgressChanged(progress); }
    void onProgressChanged(int progress);
    std::optional<NavigationActionPolicy> onWebViewShouldOverrideUrlLoading(WebView* popupView,
                                                                             const NavigationAction& action,
                                                                             std::function<void()> hideWindow) override;
    QCoro::Task<> onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                        std::optional<QString> extension) override;
    // The engine writes the file itself, first under a temporary name; the
    // export asks where, shows its progress and any failure.
    void onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                               std::optional<QString> extension) override;
    void onWebViewDownloadFailed(const QString& reason) override;
    std::optional<QString> onWebViewMicrophonePermissionDenied() override;
    void onWebViewOpenPrivacyAndSecurity(const QString& kind) override;
    // Cache policy for the page's API requests: a time limit before the
    // request, keep a cacheable answer, answer a failed request from the store.
    std::optional<WebViewInterceptResponse> onWebViewInterceptRequest(
        const std::optional<WebViewInterceptRequest>& request) override;

    QCoro::Task<> fetchUserApiTokenFromLocalStorage();
    QCoro::Task<> fetchUserInfoByThirdPartyLoginState(QString state);
    QCoro::Task<> showAboutDialog();
    QCoro::Task<> clearCache();

    // The name the save dialog proposes: the page's name (or the time) and
    // the extension ("lumora" when there is none), never doubled.
    static QString proposedFileName(const std::optional<QString>& filename, const std::optional<QString>& extension);

private:
    struct SaveQuestion {
        QString proposedName;
        std::function<void(std::optional<QString> path)> answer;
    };

    void _signInFailed();
    void _loadUnreachablePage();
    // The save dialog, opened after the caller has returned; one at a time.
    void _askSavePath(const QString& proposedName, std::function<void(std::optional<QString> path)> answer);
    void _askNextSavePath();

    std::shared_ptr<HomeDialogs> _dialogs;
    bool _subscribed = false;
    std::deque<SaveQuestion> _saveQuestions;
    bool _askingSavePath = false;
    // The address whose load failed since the last load start: its load stop
    // is no success. An older load cancelled by a newer one has no stop of
    // its own and must not spoil the newer one's.
    std::optional<QString> _failedUrl;
    bool _loadedOnce = false;
    QString _unreachableUrl;
    RetrySchedule* _retries = nullptr;
};
