/*
 * Runs one web page in Qt WebEngine and links it to the controller of its view. What the engine
 * merely reports goes out through _events; questions for the controller go through _ask to
 * _decisions, with a fallback when there is no controller or it throws. Leaving is a sequence of
 * its own: leave() requests the close, the confirm override and the close signal fill
 * _closeAnswer, then the page is detached and its last requests are waited out. The page can be
 * destroyed while a dialog or wait runs, so leave() and the dialog code look at a QPointer before
 * touching members again.
 */
#include "engine/web_engine_page.h"

#include <QShortcut>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <memory>
#include <utility>

#include "base/async.h"
#include "engine/engine_file_download.h"
#include "engine/file_system_access.h"
#include "engine/page_clipboard.h"
#include "engine/web_bridge.h"
#include "engine/web_engine_environment.h"
#include "engine/web_response_scheme.h"

namespace {
class PageRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    PageRequestInterceptor(WebEnginePage* page, bool intercepts)
        : QWebEngineUrlRequestInterceptor(page), _page(page), _intercepts(intercepts) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // A stored answer is fetched under this scheme. It is let through before anything else, so
        // it neither counts as page traffic nor is offered to the controller a second time.
        if (info.requestUrl().scheme().toUtf8() == WebResponseScheme::name()) return;
        _page->noteRequest();
        if (!_intercepts) return;
        const WebResourceRequest request{
            info.requestUrl(), info.requestMethod(),
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame};
        // Without an answer, which is also what a failing controller gives, info stays untouched
        // and the request goes on as it was.
        if (auto response = _page->interceptRequest(request))
            info.redirect(WebResponseScheme::store(std::move(*response)));
    }

private:
    WebEnginePage* _page;
    // Whether the page's controller decides on requests; else they are only seen.
    bool _intercepts;
};

// Carries one runJavaScript answer into a coroutine.
class ScriptResult : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done(const QVariant& value);
};

quint32 worldId(ScriptWorld world) {
    return world == ScriptWorld::host ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
}

// The index keeps the names apart: the first script becomes lumora-user-script-0. Any injection
// time other than atDocumentStart maps to DocumentReady, when the DOM is built but images may
// still be loading.
QWebEngineScript toEngineScript(const UserScript& script, int index) {
    QWebEngineScript engineScript;
    engineScript.setName(QStringLiteral("lumora-user-script-%1").arg(index));
    engineScript.setWorldId(worldId(script.world));
    engineScript.setRunsOnSubFrames(!script.forMainFrameOnly);
    const bool atStart = script.injectionTime == UserScriptInjectionTime::atDocumentStart;
    engineScript.setInjectionPoint(atStart ? QWebEngineScript::DocumentCreation : QWebEngineScript::DocumentReady);
    // The bridge object must exist before the page's document-start script
    // runs; the host's world has no bridge.
    const bool withBridge = atStart && script.world == ScriptWorld::page;
    // The line break keeps the last line of the bootstrap from running into the first line of the
    // script.
    engineScript.setSourceCode(withBridge ? WebBridge::bootstrapScript() + u'\n' + script.source : script.source);
    return engineScript;
}

// One engine feature can stand for several resources: a combined capture request gives camera and
// microphone, which the controller then answers as one. Features without a case of their own come
// out as other, so the list is never empty.
QList<PermissionResourceType> resourcesOf(QWebEnginePage::Feature feature) {
    switch (feature) {
        case QWebEnginePage::MediaAudioCapture: return {PermissionResourceType::microphone};
        case QWebEnginePage::MediaVideoCapture: return {PermissionResourceType::camera};
        case QWebEnginePage::MediaAudioVideoCapture:
            return {PermissionResourceType::camera, PermissionResourceType::microphone};
        case QWebEnginePage::DesktopVideoCapture:
        case QWebEnginePage::DesktopAudioVideoCapture: return {PermissionResourceType::screen};
        case QWebEnginePage::Geolocation: return {PermissionResourceType::geolocation};
        case QWebEnginePage::Notifications: return {PermissionResourceType::notifications};
        default: return {PermissionResourceType::other};
    }
}
}  // namespace

WebEnginePage::WebEnginePage(WebEngineEnvironment& environment, const WebViewSettings& settings,
                             const QList<UserScript>& userScripts, WebViewDecisions* decisions,
                             QObject* parent)
    : QWebEnginePage(environment.profile(), parent),
      _decisions(decisions),
      _events(new WebViewEvents(this)),
      _bridge(new WebBridge([this] { return QWebEnginePage::url(); }, this)),
      _clipboard(new PageClipboard(this, settings.clipboardTrusted)),
      _dialogCloser(new PageDialogCloser(this)),
      _files(new FileSystemAccess(this, [this](const QUrl& origin) {
          // Picked files stay out of reach unless the controller says yes: once it is detached, or
          // if it throws, the answer is false.
          return _ask(false, [&] { return _decisions->mayAccessPickedFiles(origin); });
      })) {
    // The two parts are joined without a separator, so the application name has to bring its own
    // leading space.
    profile()->setHttpUserAgent(settings.userAgent + settings.applicationNameForUserAgent);
    QWebEngineSettings* engine = this->settings();
    engine->setAttribute(QWebEngineSettings::JavascriptEnabled, settings.javaScriptEnabled);
    engine->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                         settings.javaScriptCanOpenWindowsAutomatically);
    engine->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    if (settings.transparentBackground) setBackgroundColor(Qt::transparent);
    // The cache belongs to the profile that every view shares.
    if (!settings.cacheEnabled) profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    if (settings.clearCache) profile()->clearHttpCache();
    if (settings.clearSessionCache) profile()->cookieStore()->deleteSessionCookies();
    _useShouldOverrideUrlLoading = settings.useShouldOverrideUrlLoading;
    _useOnDownloadStart = settings.useOnDownloadStart;
    _useOnNavigationResponse = settings.useOnNavigationResponse;

    for (int i = 0; i < userScripts.size(); ++i) scripts().insert(toEngineScript(userScripts[i], i));
    if (settings.javaScriptBridgeEnabled) {
        auto* channel = new QWebChannel(this);
        channel->registerObject(WebBridge::channelObjectName, _bridge);
        // The channel goes into the main world because that is where the bridge bootstrap runs,
        // ahead of the page's document-start scripts.
        setWebChannel(channel, QWebEngineScript::MainWorld);
    }
    // Every page's requests are seen: a page that leaves waits for them.
    setUrlRequestInterceptor(new PageRequestInterceptor(this, settings.useShouldInterceptRequest));
    // leave() reads this timer even if the page never made a request; such a page counts as quiet
    // since its construction.
    _sinceRequest.start();

    connect(this, &QWebEnginePage::loadingChanged, this, &WebEnginePage::_onLoadingChanged);
    connect(this, &QWebEnginePage::loadProgress, _events, &WebViewEvents::progressChanged);
    // The request is captured by reference and lives only as long as this signal, so a listener
    // must call openIn before it returns and must not keep it. openIn answers false for a WebView
    // that is not a WebEnginePage, since the engine can only open into one of its own pages.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const auto openIn = [&request](WebView& view) {
            auto* page = dynamic_cast<WebEnginePage*>(&view);
            if (!page) return false;
            request.openIn(page);
            return true;
        };
        emit _events->windowRequested({request.requestedUrl(), openIn});
    });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
        // A page may also call window.close() on its own. Outside leave() that is ignored, so it
        // cannot leave behind an answer to a question nobody asked.
        if (_closing) _closeAnswer = true;
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebEnginePage::_onPermissionRequested);
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        // A certificate the engine cannot validate is never accepted.
        QWebEngineCertificateError refused = error;
        // rejectCertificate is not const while the signal hands over a const error, hence the
        // copy; in Qt it still refers to the same pending decision.
        refused.rejectCertificate();
    });
}

WebEnginePage::~WebEnginePage() {
    detach();
    // Nothing of the engine's last signals reaches the half-gone page's settings.
    delete std::exchange(_clipboard, nullptr);
    // The bridge is a child object and is deleted only by the QObject base, after this class's
    // members are gone. Dropping the handlers here releases what they captured while the page is
    // still whole.
    _bridge->clearHandlers();
}

// Setting _decisions to null makes _ask return its fallbacks, and blocking _events silences the
// reports in one place. Both steps can be repeated, which matters because leave() and the
// destructor each call this.
void WebEnginePage::detach() {
    _decisions = nullptr;
    _events->blockSignals(true);
}

template <typename Result, typename Call>
Result WebEnginePage::_ask(Result fallback, Call&& call) {
    // The callers' lambdas dereference _decisions without a check of their own, so this test must
    // come first. Exceptions stop here as well, because they must not unwind through the engine
    // code that called in. The fallback is the caller's choice: allow for a navigation, cancel for
    // a download.
    if (!_decisions) return fallback;
    try {
        return call();
    } catch (...) {
        Async::reportUncaught(std::current_exception());
        return fallback;
    }
}

QCoro::Task<std::optional<nlohmann::ordered_json>> WebEnginePage::evaluateJavascript(QString source,
                                                                                  ScriptWorld world) {
    // The source is placed inside parentheses, so it has to be a single expression, and a closing
    // semicolon would break it there. For example "1 + 1;" becomes (1 + 1), returns the text 2 and
    // is parsed to the number 2.
    QString expression = source.trimmed();
    if (expression.endsWith(u';')) expression.chop(1);
    // Failures, promises and undefined give null; anything else comes back
    // as JSON text. The engine never answers a script that throws.
    const QString wrapped = QStringLiteral(
                                "(function () { try { var r = (%1);"
                                " if (r === undefined || r === null || typeof r.then === 'function') return null;"
                                " return JSON.stringify(r); } catch (e) { return null; } })()")
                                .arg(expression);
    auto* waiter = new ScriptResult(this);
    // The engine may call back after the page, and the waiter with it, has been destroyed; the
    // guard turns that late answer into nothing.
    QPointer<ScriptResult> guard(waiter);
    runJavaScript(wrapped, worldId(world), [guard](const QVariant& value) {
        if (guard) emit guard->done(value);
    });
    const QVariant value = co_await qCoro(waiter, &ScriptResult::done);
    waiter->deleteLater();
    // The wrapper returns either JSON text or null, so anything but a string means there is no
    // value. JSON.stringify itself gives undefined for a function, which ends here too.
    if (value.typeId() != QMetaType::QString) co_return std::nullopt;
    try {
        co_return nlohmann::ordered_json::parse(value.toString().toStdString());
    } catch (const nlohmann::json::exception&) {
        co_return std::nullopt;
    }
}

void WebEnginePage::loadUrl(const QUrl& url) { load(url); }

bool WebEnginePage::hasJavaScriptHandler(const QString& name) const { return _bridge->hasHandler(name); }

void WebEnginePage::addJavaScriptHandler(const QString& name, JavaScriptHandler handler) {
    _bridge->addHandler(name, std::move(handler));
}

void WebEnginePage::handleDownload(QWebEngineDownloadRequest* download) {
    const QUrl url = download->url();
    if (_useOnNavigationResponse) {
        const NavigationResponse response{url, download->mimeType(), download->suggestedFileName()};
        // The fallback is cancel, so with this setting on a detached or failing controller never
        // lets a download through.
        const auto policy = _ask(NavigationActionPolicy::cancel,
                                     [&] { return _decisions->onNavigationResponse(response); });
        if (policy == NavigationActionPolicy::cancel) {
            download->cancel();
            return;
        }
    }
    auto* file = new EngineFileDownload(download);
    const DownloadStartRequest request{url, download->mimeType(), download->suggestedFileName(), file};
    // Listeners have to start the file while the signal is being delivered, because isStarted() is
    // read right after it. With nobody listening, or events blocked by detach(), the file stays
    // unstarted and the download is cancelled.
    if (_useOnDownloadStart) emit _events->downloadStarted(request);
    // Only what the user placed is saved; the engine drops the rest.
    if (!file->isStarted()) download->cancel();
}

std::optional<WebResourceResponse> WebEnginePage::interceptRequest(const WebResourceRequest& request) {
    return _ask(std::optional<WebResourceResponse>(),
                    [&] { return _decisions->shouldInterceptRequest(request); });
}

namespace {
using namespace std::chrono_literals;
// The page's handlers and what they send get this long once the page is
// to leave (the program's end waits as long, Leaving::kBound); a renderer
// that never answers is left after it too.
constexpr auto kLeaveBound = 2000ms;
// A page whose requests have been quiet this long has sent what it had.
constexpr auto kQuietAfterLeaving = 400ms;
constexpr auto kLeaveStep = 20ms;
}  // namespace

QCoro::Task<bool> WebEnginePage::leave(bool askUser) {
    QPointer<WebEnginePage> self(this);
    // This has to be set before the close is requested: the close signal is ignored without it,
    // and javaScriptConfirm uses it to recognise the leave question.
    _closing = true;
    _unattended = false;
    _closeAnswer.reset();
    if (!askUser) stopAsking();
    // Runs beforeunload and, when the page may go, pagehide, visibilitychange
    // and unload; then the engine asks for the window to close.
    triggerAction(RequestClose);
    QElapsedTimer waited;
    waited.start();
    // The user answers in their own time; the bound counts from the answer.
    while (self && !_closeAnswer && (_inDialog || waited.elapsed() < kLeaveBound.count())) {
        co_await QCoro::sleepFor(kLeaveStep);
        if (self && _inDialog) waited.restart();
    }
    if (!self) co_return true;
    _closing = false;
    // An empty optional does not equal false: a page that gave no answer within the bound counts
    // as left, and only a declined question keeps it.
    if (_closeAnswer == false) co_return false;
    // Detaching waits until the answer is known, so that a page the user keeps still has its
    // controller and events.
    detach();
    // What the handlers sent leaves from this process, which must not end
    // first: the wait ends once the close and the page's last request are a
    // quiet moment behind.
    QElapsedTimer sinceClose;
    sinceClose.start();
    const auto quiet = kQuietAfterLeaving.count();
    // The clock runs on from the first loop, so both waits share one bound. If the page closes at
    // 300 ms and its last request starts at 500 ms, this ends at about 900 ms; if it closes at
    // 1900 ms, only some 100 ms remain.
    while (self && waited.elapsed() < kLeaveBound.count() &&
           (sinceClose.elapsed() < quiet || _sinceRequest.elapsed() < quiet))
        co_await QCoro::sleepFor(kLeaveStep);
    co_return true;
}

void WebEnginePage::noteRequest() { _sinceRequest.restart(); }

void WebEnginePage::stopAsking() {
    _unattended = true;
    // The argument is the answer given for the user: true for an open leave question, false for an
    // alert, confirm or prompt.
    if (_inDialog) emit _dialogCloser->answerNow(_dialogKind == PageDialog::Kind::leave);
}

namespace {
// The engine's words for a beforeunload question, which Qt 6.4 hands to
// javaScriptConfirm like a page's confirm(); its translations are not loaded.
const QString kEngineLeaveText =
    QStringLiteral("Are you sure you want to leave this page? Changes that you made may not be saved.");
}  // namespace

PageDialogs::Answer WebEnginePage::_runDialog(PageDialogs& dialogs, PageDialog dialog) {
    if (QWebEngineView* view = QWebEngineView::forPage(this)) dialog.parent = view->window();
    QPointer<WebEnginePage> self(this);
    // Both fields are set before the dialog's loop starts, because leave() and stopAsking() read
    // them from inside it.
    _inDialog = true;
    _dialogKind = dialog.kind;
    // The dialog's loop runs the program meanwhile: this page may go in it.
    const PageDialogs::Answer answer = dialogs.run(dialog, *_dialogCloser);
    if (self) _inDialog = false;
    return answer;
}

void WebEnginePage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    PageDialogs* dialogs = PageDialogs::listener();
    if (!dialogs) return QWebEnginePage::javaScriptAlert(securityOrigin, message);
    if (_unattended) return;
    _runDialog(*dialogs, {PageDialog::Kind::alert, securityOrigin, message});
}

bool WebEnginePage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    // Outside leave() the question also comes up, for instance when the user follows a link away
    // from an edited page, and then only its text tells it apart from a page's own confirm().
    const bool leaveQuestion = _closing || message == kEngineLeaveText;
    // Nobody to answer: the page is left, and nothing else is agreed to.
    if (_unattended) return leaveQuestion;
    QPointer<WebEnginePage> self(this);
    bool accepted = false;
    if (PageDialogs* dialogs = PageDialogs::listener()) {
        PageDialog dialog{leaveQuestion ? PageDialog::Kind::leave : PageDialog::Kind::confirm, securityOrigin};
        if (!leaveQuestion) dialog.message = message;
        accepted = _runDialog(*dialogs, dialog).accepted;
    } else {
        // The engine's own dialog is marked as open too, so that the time limit in leave() does
        // not run while it is showing.
        _inDialog = true;
        accepted = QWebEnginePage::javaScriptConfirm(securityOrigin, message);
        if (self) _inDialog = false;
    }
    // Only a refusal is recorded here. After acceptance the handlers still have to run, and the
    // engine's close request sets the answer to true once they have.
    if (self && _closing && !accepted) _closeAnswer = false;
    return accepted;
}

bool WebEnginePage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                                     QString* result) {
    PageDialogs* dialogs = PageDialogs::listener();
    if (!dialogs) return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
    if (_unattended) return false;
    const PageDialogs::Answer answer =
        _runDialog(*dialogs, {PageDialog::Kind::prompt, securityOrigin, message, defaultValue});
    // The result is written only on acceptance, so an accepted empty text and a declined prompt
    // differ in the return value alone.
    if (answer.accepted && result) *result = answer.text;
    return answer.accepted;
}

QStringList WebEnginePage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                       const QStringList& acceptedMimeTypes) {
    // value(0) gives an empty string when the engine suggests no name, where indexing an empty
    // list would be out of range.
    if (mode == FileSelectSave) return _files->askWhereToSave(QWebEngineView::forPage(this), oldFiles.value(0));
    const QStringList files = QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    _files->notePicked(files);
    return files;
}

void WebEnginePage::enableDevTools(QWidget* shortcutHost) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F12), shortcutHost);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // Closing the tools window deletes it, which clears the QPointer; the next F12 then builds
        // a new one, while an open window is just raised.
        if (!_devTools) {
            auto* tools = new QWebEngineView();
            tools->setAttribute(Qt::WA_DeleteOnClose);
            tools->page()->setInspectedPage(this);
            tools->resize(1000, 700);
            _devTools = tools;
        }
        _devTools->show();
        _devTools->raise();
    });
}

// Takes Chromium's negative net error codes. Codes without a type of their own give other: -102, a
// refused connection, is other here although isUnreachable() answers true for it.
WebResourceErrorType WebEnginePage::errorTypeOf(int netErrorCode) {
    switch (netErrorCode) {
        case -3: return WebResourceErrorType::cancelled;                 // ERR_ABORTED
        case -106: return WebResourceErrorType::notConnectedToInternet;  // ERR_INTERNET_DISCONNECTED
        case -103: return WebResourceErrorType::connectionAborted;       // ERR_CONNECTION_ABORTED
        case -105:                                                       // ERR_NAME_NOT_RESOLVED
        case -137: return WebResourceErrorType::hostLookupFailed;        // ERR_NAME_RESOLUTION_FAILED
        default: return WebResourceErrorType::other;
    }
}

// Codes outside the list give false, among them -3, so a load that was cancelled is not taken for
// a server out of reach.
bool WebEnginePage::isUnreachable(int netErrorCode) {
    switch (netErrorCode) {
        case -7:    // ERR_TIMED_OUT
        case -15:   // ERR_SOCKET_NOT_CONNECTED
        case -21:   // ERR_NETWORK_CHANGED
        case -100:  // ERR_CONNECTION_CLOSED
        case -101:  // ERR_CONNECTION_RESET
        case -102:  // ERR_CONNECTION_REFUSED
        case -103:  // ERR_CONNECTION_ABORTED
        case -104:  // ERR_CONNECTION_FAILED
        case -105:  // ERR_NAME_NOT_RESOLVED
        case -106:  // ERR_INTERNET_DISCONNECTED
        case -109:  // ERR_ADDRESS_UNREACHABLE
        case -111:  // ERR_TUNNEL_CONNECTION_FAILED: the proxy could not reach the service
        case -118:  // ERR_CONNECTION_TIMED_OUT
        case -130:  // ERR_PROXY_CONNECTION_FAILED
        case -137:  // ERR_NAME_RESOLUTION_FAILED
        case -324:  // ERR_EMPTY_RESPONSE
            return true;
        default:
            return false;
    }
}

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const NavigationAction action{url, isMainFrame, type == NavigationTypeRedirect, QWebEnginePage::url()};
    const bool allowed =
        !_useShouldOverrideUrlLoading ||
        _ask(NavigationActionPolicy::allow, [&] { return _decisions->shouldOverrideUrlLoading(action); }) ==
            NavigationActionPolicy::allow;
    // The clipboard hears only of main frame navigations that will go ahead. The null check covers
    // the destructor, which removes _clipboard while the engine may still call in.
    if (allowed && isMainFrame && _clipboard) _clipboard->beforeNavigation(url);
    return allowed;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                             int lineNumber, const QString& sourceId) {
    const ConsoleMessageLevel mapped = level == ErrorMessageLevel     ? ConsoleMessageLevel::error
                                       : level == WarningMessageLevel ? ConsoleMessageLevel::warning
                                                                      : ConsoleMessageLevel::log;
    emit _events->consoleMessage({message, mapped, QUrl(sourceId), lineNumber});
}

void WebEnginePage::_onLoadingChanged(const QWebEngineLoadingInfo& info) {
    const QUrl url = info.url();
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: emit _events->loadStarted(url); break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: emit _events->loadStopped(url); break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // The loading info names no request method, so GET and main frame are filled in.
            emit _events->loadFailed({url, "GET", true}, {WebResourceErrorType::cancelled, info.errorString()});
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            emit _events->loadFailed({url, "GET", true}, {errorTypeOf(info.errorCode()), info.errorString(),
                                                          isUnreachable(info.errorCode())});
            break;
    }
}

void WebEnginePage::_onPermissionRequested(const QUrl& origin, Feature feature) {
    // The engine holds the page's call until it hears the answer: every
    // request gets exactly one, also when the controller fails or is gone.
    QPointer<WebEnginePage> page(this);
    // Copies of the answer callback share this flag. If the controller grants and then throws,
    // _ask returns false and the denial below runs, but the flag is already set and the grant
    // stands.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [page, answered, origin, feature](const PermissionResponse& response) {
        if (std::exchange(*answered, true) || !page) return;
        const bool granted = response.action == PermissionResponseAction::grant;
        page->setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
    };
    const PermissionRequest request{origin, resourcesOf(feature), QWebEnginePage::url()};
    const bool asked = _ask(false, [&] {
        _decisions->onPermissionRequest(request, answer);
        return true;
    });
    if (!asked) answer({request.resources, PermissionResponseAction::deny});
}

#include "web_engine_page.moc"
