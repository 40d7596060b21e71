#pragma once
// The home screen's controller: the screen state the main view's events drive
// (loading overlay, progress, the first load and the unreachable notice), the
// navigation policy of every view, the microphone notice, and the dialogs it
// opens for the tray. Sign-in, exports and the permission questions are
// features of their own that it starts and lends its screen and dialogs.

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "home/dialogs.h"
#include "home/exports.h"
#include "home/permission_dialog.h"
#include "home/qt_page_dialogs.h"
#include "home/retry_schedule.h"
#include "home/sign_in.h"
#include "web_shell/webview_controller.h"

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

    // Subscribes to the event bus and starts sign-in and the exports; only
    // the first call acts.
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
    std::optional<QString> onWebViewMicrophonePermissionDenied() override;
    void onWebViewOpenPrivacyAndSecurity(const QString& kind) override;

    void showAboutDialog();
    // The confirmation dialog; "Clear" ends the program once the page has left.
    void clearCache();

    SignIn& signIn() { return _signIn; }
    Exports& exports() { return _exports; }

private:
    void _loadUnreachablePage();

    std::shared_ptr<HomeDialogs> _dialogs;
    bool _subscribed = false;
    SignIn _signIn;
    Exports _exports;
    PermissionDialog _permissionDialog;
    QtPageDialogs _pageDialogs;
    // The address whose load failed since the last load start: its load stop
    // is no success. An older load cancelled by a newer one has no stop of
    // its own and must not spoil the newer one's.
    std::optional<QString> _failedUrl;
    bool _loadedOnce = false;
    QString _unreachableUrl;
    RetrySchedule* _retries = nullptr;
};
