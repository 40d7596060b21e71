#include "home/controller.h"

#include <utility>

#include "base/async.h"
#include "base/clock.h"
#include "base/logger_helper.h"
#include "core/config.h"
#include "core/event.h"
#include "core/provisioning.h"
#include "web_shell/navigation_rules.h"
#include "web_shell/webview_helper.h"
#include "desktop/window_helper.h"
#include "i18n/i18n.h"
#include "home/qt_dialogs.h"
#include "os/file_manager.h"
#include "os/network_reachability.h"
#include "os/leaving.h"

HomePageController::HomePageController(std::shared_ptr<HomeDialogs> dialogs)
    : _dialogs(dialogs ? std::move(dialogs) : std::make_shared<QtHomeDialogs>()),
      _signIn([this](bool busy) { isLoading.setValue(busy); },
              // The user stays a guest: without a word they would not know why.
              [this] { _dialogs->showMessage(I18N::tr(QStringLiteral("Sign-in failed. Please try again."))); }),
      _exports(_dialogs) {}

HomePageController::~HomePageController() = default;

void HomePageController::init() {
    if (_subscribed) return;
    _subscribed = true;
    _exports.init();
    _permissionDialog.init();
    _pageDialogs.init();
    _signIn.init();
    EventBus::onEvent(this, [this](const EventNotification& event) {
        // A failure goes where a started task's would.
        try {
            if (event.type == EventType::clearCache) clearCache();
            if (event.type == EventType::about) showAboutDialog();
        } catch (...) {
            Async::reportUncaught(std::current_exception());
        }
    });
}

void HomePageController::onWebViewCreated(WebViewController* controller) {
    logger.w(QStringLiteral("onWebViewCreated: ") + (controller ? controller->toString() : QStringLiteral("null")));
    webViewController = controller;
    _signIn.mainViewCreated(controller);
}

void HomePageController::onWebViewLoadStart(const QString& url) {
    logger.w(QStringLiteral("onWebViewLoadStart: ") + url);
    isLoading.setValue(true);
    progress.setValue(0.0);
    _failedUrl.reset();
    // Never cancelled: each load start has its own, and an early one may end
    // the overlay of a later load.
    Clock::instance().callLater(std::chrono::seconds(20), this, [this] { isLoading.setValue(false); });
}

void HomePageController::onWebViewLoadStop(const QString& url) {
    logger.w(QStringLiteral("onWebViewLoadStop: ") + url);
    isLoading.setValue(false);
    progress.setValue(1.0);
    if (std::exchange(_failedUrl, std::nullopt) == url || _loadedOnce) return;
    _loadedOnce = true;
    if (_retries) _retries->stop();
    if (isUnreachable.value()) {
        logger.w(QStringLiteral("the service is reached again: ") + url);
        isUnreachable.setValue(false);
    }
}

void HomePageController::onWebViewLoadFailed(const QString& url, const WebResourceError& error) {
    _failedUrl = url;
    // After a first page the cache answers the page's requests; a later
    // failure is the page's own business. While the notice is up, any failed
    // try leads to the next one.
    if (_loadedOnce || !(error.unreachable || isUnreachable.value())) return;
    _unreachableUrl = url;
    if (!_retries) {
        _retries = new RetrySchedule([this] { _loadUnreachablePage(); }, this);
        auto* network = new NetworkReachability(this);
        connect(network, &NetworkReachability::cameBack, this, [this] {
            if (!isUnreachable.value()) return;
            logger.w(QStringLiteral("the network is back: trying the page again"));
            _retries->retryNow();
        });
    }
    const auto wait = _retries->failed();
    logger.w(QStringLiteral("the service cannot be reached; next try in %1 s: %2")
                 .arg(wait.count())
                 .arg(url));
    isUnreachable.setValue(true);
    // The launch screen must not cover the notice.
    isLoading.setValue(false);
}

void HomePageController::retry() {
    if (!isUnreachable.value() || !_retries) return;
    logger.w(QStringLiteral("Retry pressed"));
    _retries->retryNow();
}

void HomePageController::_loadUnreachablePage() {
    if (webViewController) Async::spawn(webViewController->loadUrl(_unreachableUrl));
}

void HomePageController::onProgressChanged(int p) { progress.setValue(p / 100.0); }

std::optional<NavigationActionPolicy> HomePageController::onWebViewShouldOverrideUrlLoading(
    WebView*, const NavigationAction& action, std::function<void()> hideWindow) {
    QString state;
    switch (NavigationRules::homeAction(action, &state)) {
        case NavigationRules::HomeAction::openInPopup:
            Async::spawn(WebViewHelper::openWebPage(action.url.toString(QUrl::FullyEncoded)));
            return NavigationActionPolicy::cancel;
        case NavigationRules::HomeAction::finishSignIn:
            EventBus::fireEvent({EventType::loggedInWithThirdParty, QVariantMap{{QStringLiteral("state"), state}}});
            if (hideWindow) hideWindow();
            return NavigationActionPolicy::cancel;
        case NavigationRules::HomeAction::none:
            break;
    }
    return std::nullopt;
}

std::optional<QString> HomePageController::onWebViewMicrophonePermissionDenied() {
    // The view's controller has logged the denial already.
    return I18N::tr(QStringLiteral("You need to allow microphone permission to use this feature."));
}

void HomePageController::onWebViewOpenPrivacyAndSecurity(const QString&) {}

void HomePageController::showAboutDialog() {
    WindowHelper::showWindow();
    AboutContent content;
    content.name = Config::appName() + (Config::isDev() ? QStringLiteral(" - DEV") : QString());
    content.versionLine = I18N::tr(QStringLiteral("Version")) + QStringLiteral(": ") + Config::appVersion();
    content.copyright = Provisioning::text("/copyright");
    content.okLabel = I18N::tr(QStringLiteral("OK"));
    // Seven taps on the copyright line open the support folder; the count
    // belongs to this one dialog.
    auto taps = std::make_shared<int>(0);
    _dialogs->showAbout(content, [taps] {
        if (++*taps < 7) return;
        *taps = 0;
        Async::spawn(FileManager::openDirectory(Config::supportDir()));
    });
}

void HomePageController::clearCache() {
    WindowHelper::showWindow();
    const ClearCacheContent content{I18N::tr(QStringLiteral("Clear cache")),
                                    I18N::tr(QStringLiteral("The application will close, requiring a manual restart.")),
                                    I18N::tr(QStringLiteral("Cancel")), I18N::tr(QStringLiteral("Clear"))};
    if (!_dialogs->confirmClearCache(content)) return;
    if (!Config::setClearCache(true)) {
        // Ending now would lose the request: the next start would not clear anything.
        _dialogs->showError(I18N::tr(QStringLiteral("The cache could not be scheduled for clearing.")),
                            Config::iniConfigFile());
        return;
    }
    // The page leaves first, as on the window's close: a user who stays on
    // it keeps the program, and the cache.
    Leaving::exitAfterLeaving(0, Leaving::Ask::user, [] { Config::setClearCache(false); });
}
