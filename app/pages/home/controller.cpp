#include "pages/home/controller.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <utility>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/common_helper.h"
#include "foundation/logger_helper.h"
#include "global/config.h"
#include "global/event.h"
#include "global/provisioning.h"
#include "helpers/http_cache_helper.h"
#include "helpers/navigation_rules.h"
#include "helpers/webview_helper.h"
#include "helpers/window_helper.h"
#include "i18n/i18n.h"
#include "pages/home/export_files.h"
#include "pages/home/export_job.h"
#include "pages/home/qt_dialogs.h"
#include "platform/file_manager.h"
#include "platform/network_reachability.h"
#include "platform/process_exit.h"
#include "services/passport.h"

namespace {
QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// The first row that matches the address decides.
qint64 requestTimeout(const QString& url) {
    if (url.contains(QStringLiteral(".txt?"))) return 25000;
    if (url.contains(QStringLiteral("base/passport/v2/captchas"))) return 15000;
    for (const QString& domain : Provisioning::texts("/serviceDomains"))
        if (!domain.isEmpty() && url.contains(domain)) return 2000;
    return 8000;
}

QCoro::Task<> store(HttpCacheModel record) { co_await HttpCacheHelper::put(std::move(record)); }

const QString kTokenKey = QStringLiteral("passport_api_token");

}  // namespace

HomePageController::HomePageController(std::shared_ptr<HomeDialogs> dialogs)
    : _dialogs(dialogs ? std::move(dialogs) : std::make_shared<QtHomeDialogs>()) {}

HomePageController::~HomePageController() = default;

void HomePageController::init() {
    if (_subscribed) return;
    _subscribed = true;
    ExportFiles::removeLeftovers();
    EventBus::onEvent(this, [this](const EventNotification& event) {
        switch (event.type) {
            case EventType::clearCache:
                Async::spawn(clearCache());
                break;
            case EventType::loggedInWithThirdParty: {
                const QVariant state = event.data ? event.data->value(QStringLiteral("state")) : QVariant();
                if (state.isValid() && state.typeId() != QMetaType::QString)
                    throw std::runtime_error("the sign-in state is not text");
                Async::spawn(fetchUserInfoByThirdPartyLoginState(state.toString()));
                break;
            }
            case EventType::about:
                Async::spawn(showAboutDialog());
                break;
        }
    });
}

void HomePageController::onWebViewCreated(WebViewController* controller) {
    logger.w(QStringLiteral("onWebViewCreated: ") + (controller ? controller->toString() : QStringLiteral("null")));
    webViewController = controller;
    Async::spawn(fetchUserApiTokenFromLocalStorage());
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
    switch (NavigationRules::homeAction(action.url, &state)) {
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

QCoro::Task<> HomePageController::fetchUserApiTokenFromLocalStorage() {
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (webViewController) {
            QStringList keys{kTokenKey};
            const auto items = co_await webViewController->getLocalStorages(std::move(keys));
            if (items && !items->empty() && !items->front().value.isEmpty()) {
                PassportService::userApiToken = items->front().value;
                logger.addSecret(PassportService::userApiToken);
                co_return;
            }
        }
        if (attempt < 10) co_await Clock::instance().sleep(std::chrono::seconds(1), this);
    }
}

QCoro::Task<> HomePageController::fetchUserInfoByThirdPartyLoginState(QString state) {
    if (state.isEmpty()) co_return;
    isLoading.setValue(true);
    bool reloaded = false;
    try {
        const auto basic = co_await PassportService::getUserInfoByThirdPartyLoginState(state);
        if (basic) {
            PassportService::userApiToken = basic->apiToken.value_or(QString());
            logger.addSecret(PassportService::userApiToken);
            const auto user = co_await PassportService::getUserInfoByApiToken(*basic);
            if (user && webViewController) {
                const QString record = user->toJsonString();
                logger.addSecret(record);
                std::vector<WebViewHookLocalStorageItem> items(3);
                items[0] = {kTokenKey, u'"' + basic->apiToken.value_or(QString()) + u'"'};
                items[1] = {QStringLiteral("mindmap_user_info"), record};
                items[2] = {QStringLiteral("passport_user_info"), record};
                const auto echoed = co_await webViewController->setLocalStorages(items);
                // The main view may have gone while the page answered.
                if (echoed && echoed->size() == 3 && webViewController) {
                    co_await webViewController->loadUrl(Config::appHomePageUrl());
                    reloaded = true;
                }
            }
        }
    } catch (...) {
        _signInFailed();
        throw;
    }
    if (!reloaded) _signInFailed();
}

void HomePageController::_signInFailed() {
    isLoading.setValue(false);
    // The user stays a guest: without a word they would not know why.
    _dialogs->showMessage(I18N::tr(QStringLiteral("Sign-in failed. Please try again.")));
}

QString HomePageController::proposedFileName(const std::optional<QString>& filename,
                                             const std::optional<QString>& extension) {
    const QString ext = extension && !extension->isEmpty() ? *extension : QStringLiteral("lumora");
    QString base = filename && !filename->isEmpty() && *filename != Config::appName()
                       ? *filename
                       : CommonHelper::getFileNameFromDatetime();
    // A page's name often has the extension already ("map.png"): never "map.png.png".
    if (base.endsWith(u'.' + ext, Qt::CaseInsensitive) && base.size() > ext.size() + 1)
        base.chop(ext.size() + 1);
    // A long title would not fit a folder, nor leave room for a temporary suffix.
    return ExportFiles::fitName(base + u'.' + ext);
}

void HomePageController::_askSavePath(const QString& proposedName,
                                      std::function<void(std::optional<QString> path)> answer) {
    _saveQuestions.push_back({proposedName, std::move(answer)});
    _askNextSavePath();
}

void HomePageController::_askNextSavePath() {
    if (_askingSavePath || _saveQuestions.empty()) return;
    _askingSavePath = true;
    // Never inside the engine's own call, nor inside the delivery of a posted
    // event: a modal dialog's loop nested there holds up all of the engine's
    // work (every other export) until it closes; a timer's is not. One dialog
    // at a time, in the order the downloads came.
    QTimer::singleShot(
        1, this,
        [this] {
            SaveQuestion question = std::move(_saveQuestions.front());
            _saveQuestions.pop_front();
            std::optional<QString> path = _dialogs->askSavePath(question.proposedName);
            _askingSavePath = false;
            question.answer(std::move(path));
            _askNextSavePath();
        });
}

QCoro::Task<> HomePageController::onWebViewDownloadFile(QByteArray bytes, std::optional<QString> filename,
                                                        std::optional<QString> extension) {
    QPromise<std::optional<QString>> promise;
    QFuture<std::optional<QString>> chosen = promise.future();
    promise.start();
    _askSavePath(proposedFileName(filename, extension),
                 [promise = std::make_shared<QPromise<std::optional<QString>>>(std::move(promise))](
                     std::optional<QString> path) {
                     promise->addResult(std::move(path));
                     promise->finish();
                 });
    const std::optional<QString> path = co_await chosen;
    if (!path) co_return;
    // Written whole under a short name first, then moved: a long chosen name
    // leaves no room for a temporary name beside it.
    const QString temporary = ExportFiles::newTemporary();
    QString reason;
    if (!co_await CommonHelper::saveFile(std::move(bytes), temporary, &reason) ||
        !ExportFiles::place(temporary, *path, &reason))
        onWebViewDownloadFailed(reason);
    ExportFiles::release(temporary);
}

void HomePageController::onWebViewSaveDownload(FileDownload& download, std::optional<QString> filename,
                                               std::optional<QString> extension) {
    ExportJob::start(
        download, proposedFileName(filename, extension),
        [this](const QString& proposed, std::function<void(std::optional<QString>)> answer) {
            _askSavePath(proposed, std::move(answer));
        },
        _dialogs, [this](const QString& reason) { onWebViewDownloadFailed(reason); });
}

void HomePageController::onWebViewDownloadFailed(const QString& reason) {
    _dialogs->showError(I18N::tr(QStringLiteral("The file could not be saved.")), reason);
}

std::optional<QString> HomePageController::onWebViewMicrophonePermissionDenied() {
    logger.w(QStringLiteral("onWebViewMicrophonePermissionDenied"));
    return I18N::tr(QStringLiteral("You need to allow microphone permission to use this feature."));
}

void HomePageController::onWebViewOpenPrivacyAndSecurity(const QString&) {}

QCoro::Task<> HomePageController::showAboutDialog() {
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
    co_return;
}

QCoro::Task<> HomePageController::clearCache() {
    WindowHelper::showWindow();
    const ClearCacheContent content{I18N::tr(QStringLiteral("Clear cache")),
                                    I18N::tr(QStringLiteral("The application will close, requiring a manual restart.")),
                                    I18N::tr(QStringLiteral("Cancel")), I18N::tr(QStringLiteral("Clear"))};
    if (!_dialogs->confirmClearCache(content)) co_return;
    if (!Config::setClearCache(true)) {
        // Ending now would lose the request: the next start would not clear anything.
        _dialogs->showError(I18N::tr(QStringLiteral("The cache could not be scheduled for clearing.")),
                            Config::iniConfigFile());
        co_return;
    }
    ProcessExit::exit(0);
}

std::optional<WebViewInterceptResponse> HomePageController::onWebViewInterceptRequest(
    const std::optional<WebViewInterceptRequest>& request) {
    if (!request) return std::nullopt;
    logger.w(QStringLiteral("onWebViewInterceptRequest: ") + orNull(request->type) + QStringLiteral(" : ") +
             orNull(request->initiator) + QStringLiteral(" => ") + request->url);
    const QString type = request->type.value_or(QString());
    if (type == QStringLiteral("onRequest")) {
        WebViewInterceptResponse answer;
        answer.timeout = requestTimeout(request->url);
        return answer;
    }
    if (type == QStringLiteral("onResponse")) {
        // The write is done inside put; a failure goes to the uncaught-error hook.
        const QString body = request->responseText();
        if (request->cacheable() && !body.isEmpty())
            Async::spawn(store(
                HttpCacheModel(request->method, request->url, request->userId(), body, request->contentType())));
        return std::nullopt;
    }
    if (type == QStringLiteral("onError")) {
        const auto stored = HttpCacheHelper::get(HttpCacheModel(request->method, request->url, request->userId()));
        if (!stored) return std::nullopt;
        WebViewInterceptResponse answer;
        answer.response = stored->body.toStdString();
        answer.contentType = stored->contentType;
        return answer;
    }
    return std::nullopt;
}
