/*
 * Stands between one web view and the program: it takes what the view reports, answers the
 * engine's questions, and passes loads, errors and downloads on to the home page's callbacks and
 * the download listener. The view is either handed in through onWebViewCreated or taken from a
 * pop-up window the controller owns; both ways end in _useView, which subscribes to its events.
 * Calls from a page come in through the bridge handlers, calls to a page go out through
 * _evaluateJavascript, and both first check that the page is the service's own. The callbacks may
 * be null, and then no download is exported.
 */
#include "web_shell/webview_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <stdexcept>

#include "base/async.h"
#include "base/logger_helper.h"
#include "core/provisioning.h"
#include "core/web_addresses.h"
#include "os/default_browser.h"
#include "web_shell/bridge_handlers.h"
#include "web_shell/page_console_log.h"
#include "web_shell/site_permissions.h"

using json = nlohmann::ordered_json;

namespace {
// Matched as a substring of the whole address, so neither the path before the name nor a query
// after it matters.
const QString kAjaxHookFile = QStringLiteral("ajaxhook.ade23bc2.js");

// The suffix comes without a dot, such as "png" for image/png. It is empty when the type is
// missing, unknown to the MIME database or has no preferred suffix, so callers must cope with an
// empty extension.
QString extensionOf(const std::optional<QString>& mimeType) {
    if (!mimeType || mimeType->isEmpty()) return QString();
    const QMimeType type = QMimeDatabase().mimeTypeForName(*mimeType);
    return type.isValid() ? type.preferredSuffix() : QString();
}

// A script of the service's: on one of its pages, or on one of its content
// hosts (its bundles may come from there). A frame of another site writes
// from its own address.
bool isServiceScript(const QUrl& source) {
    if (WebAddresses::isServiceWebPage(source)) return true;
    if (source.scheme() != u"https") return false;
    const QString host = source.host().toLower();
    // The dot in front of the domain keeps look-alikes out: with example.com listed,
    // cdn.example.com matches and badexample.com does not. An empty entry is skipped, as it would
    // equal the empty host of an address without one.
    for (const QString& domain : Provisioning::texts("/serviceDomains"))
        if (!domain.isEmpty() && (host == domain.toLower() || host.endsWith(u'.' + domain.toLower()))) return true;
    return false;
}

// One stray character fails the whole decode instead of being skipped, so a damaged export is
// never saved as if it were whole. Unlike in decodeDataUrl, blanks are not removed first: a line
// break in the text throws too.
QByteArray decodeBase64(const QString& text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("the download's content is not Base64");
    return *decoded;
}
}  // namespace

// No view is attached yet: events are heard only once onWebViewCreated or openPopupWindow has
// brought one.
WebViewController::WebViewController(WebViewCallbacks* callbacks, WebViewRole role, PopupOpener openPopup,
                                     QObject* parent)
    : QObject(parent), _callbacks(callbacks), _role(role), _openPopup(std::move(openPopup)), _navigation(role) {}

WebViewController::~WebViewController() = default;

QString WebViewController::toString() const {
    return QStringLiteral("WebViewController(0x%1)").arg(reinterpret_cast<quintptr>(this), 0, 16);
}

// Takes ownership of the window, from which _view() then draws the view. The bridge handlers are
// registered before anything loads, so that the first page's scripts already find them.
void WebViewController::openPopupWindow(std::unique_ptr<PopupWindow> window, const QUrl& url,
                                        const WindowAnswer& openIn) {
    _popupWindow = std::move(window);
    onBrowserCreated();
    if (WebView* view = _view()) {
        _navigation.hostWillLoad(url);
        // The address is loaded by one of the two ways only: a true answer from openIn means the
        // view has been taken for the window the page asked for, and loadUrl is left out. Without
        // such an answer, or when it is false, the address is loaded plainly.
        if (!openIn || !openIn(*view)) view->loadUrl(url);
    }
}

// A pop-up's view is adopted at the first call that finds one, which also connects its events. The
// result can be null, so callers check it.
WebView* WebViewController::_view() {
    if (!_webView && _popupWindow) _useView(_popupWindow->webView());
    return _webView;
}

void WebViewController::_useView(WebView* view) {
    // A second call with the same view must not connect again, or each event would be heard twice.
    if (view == _webView) return;
    _webView = view;
    if (view) _listenTo(view->events());
}

// Every event a view reports, and the method that hears it.
void WebViewController::_listenTo(WebViewEvents& events) {
    // An exception must not unwind through Qt's signal delivery into the
    // engine: it goes to the uncaught-error hook here.
    const auto heard = [this](auto method) {
        // The generic lambda takes whatever arguments a signal carries, so one wrapper serves them
        // all. Each connection names the controller as its context object and ends with it, which
        // keeps the captured pointer valid.
        return [this, method](const auto&... arguments) {
            try {
                (this->*method)(arguments...);
            } catch (...) {
                Async::reportUncaught(std::current_exception());
            }
        };
    };
    connect(&events, &WebViewEvents::loadStarted, this, heard(&WebViewController::onLoadStart));
    connect(&events, &WebViewEvents::loadStopped, this, heard(&WebViewController::onLoadStop));
    connect(&events, &WebViewEvents::progressChanged, this, heard(&WebViewController::onProgressChanged));
    connect(&events, &WebViewEvents::loadFailed, this, heard(&WebViewController::onReceivedError));
    connect(&events, &WebViewEvents::consoleMessage, this, heard(&WebViewController::onConsoleMessage));
    connect(&events, &WebViewEvents::windowRequested, this, heard(&WebViewController::onCreateWindow));
    connect(&events, &WebViewEvents::downloadStarted, this, heard(&WebViewController::onDownloadStartRequest));
    connect(&events, &WebViewEvents::closed, this, heard(&WebViewController::onExit));
    // An address the rules do not let the browser open is dropped here without a word in the log.
    connect(&events, &WebViewEvents::browserLinkRequested, this, [this](const QUrl& url) {
        if (NavigationRules::browserMayOpen(url)) _openInBrowser(url);
    });
}

// Runs when the view is created and again at every load start. Names the view already knows are
// skipped, so a repeat adds nothing, while a view that turned up late still gets its handlers.
void WebViewController::_addJavaScriptHandler() {
    WebView* view = _view();
    if (!view) return;
    const auto own = [this](Handler handler) {
        return [this, handler](const json& arguments) { return (this->*handler)(arguments); };
    };
    // These two stand first in the table, so a feature's handler of the same name would be skipped
    // by the check below.
    std::vector<BridgeHandlers::Entry> table = {
        {QStringLiteral("flutterDownloadBob"), own(&WebViewController::_flutterDownloadBob)},
        {QStringLiteral("flutterOpenPrivacyAndSecurity"), own(&WebViewController::_flutterOpenPrivacyAndSecurity)},
    };
    // A window the home page opens for itself hears nothing: its page gets
    // no answers from the features either.
    for (const auto& added : BridgeHandlers::all())
        table.push_back({added.name, _callbacks ? added.handler : [](const json&) { return json(nullptr); }});
    for (const auto& entry : table) {
        const QString name = entry.name;
        const BridgeHandlers::Handler handler = entry.handler;
        if (view->hasJavaScriptHandler(name)) continue;
        // The address is checked at each call and not at registration, because one view moves
        // between sites while its handlers stay. A refused page gets null, not an error.
        view->addJavaScriptHandler(name, [name, handler](const json& arguments, const QUrl& pageUrl) {
            // Sign-in providers' pages get the scripts too; only the
            // service's own pages may reach the cache and the downloads.
            if (!WebAddresses::isServiceWebPage(pageUrl)) {
                logger.w(QStringLiteral("bridge call refused: ") + name + QStringLiteral(" from ") +
                         loggedAddress(pageUrl));
                return json(nullptr);
            }
            return handler(arguments);
        });
    }
}

// The page functions live in the host's script world, out of the page's
// reach, and run only on the service's own pages: the view's address is
// checked first, and the document's origin again in the same script run, in
// case another page came in between.
QCoro::Task<std::optional<json>> WebViewController::_evaluateJavascript(std::optional<json> argument,
                                                                        QString functionName) {
    // Without an argument the text stays empty and the call reads name(). This differs from a JSON
    // null argument, which would read name(null).
    const QString argumentText = argument ? QString::fromStdString(argument->dump()) : QString();
    WebView* view = _view();
    if (!view) co_return std::nullopt;
    if (const QUrl shown = view->url(); !WebAddresses::isServiceWebPage(shown)) {
        // Before the first page there is nothing to tell.
        if (!shown.isEmpty())
            logger.w(QStringLiteral("page function not called: ") + functionName + QStringLiteral(" on ") +
                     loggedAddress(shown));
        co_return std::nullopt;
    }
    json origins = json::array();
    for (const QString& origin : WebAddresses::serviceOrigins()) origins.push_back(origin.toStdString());
    const QString call = functionName + u'(' + argumentText + u')';
    const QString source = u'(' + QString::fromStdString(origins.dump()) +
                           QStringLiteral(".indexOf(location.origin) < 0 ? null : ") + call + u')';
    // No member is touched here after the wait, as the controller may be gone by then; a caller
    // that goes on using it must guard itself, as onConsoleMessage does.
    co_return co_await view->evaluateJavascript(source, ScriptWorld::host);
}

bool WebViewController::_showsServicePage() {
    WebView* view = _view();
    return view && WebAddresses::isServiceWebPage(view->url());
}

// The view must be set first, since registering the handlers asks _view() for it.
void WebViewController::onWebViewCreated(WebView* view) {
    _useView(view);
    _addJavaScriptHandler();
}

// Serves the pop-up, whose view _view() fetches from the window.
void WebViewController::onBrowserCreated() { _addJavaScriptHandler(); }

void WebViewController::onLoadStart(const QUrl& url) {
    _addJavaScriptHandler();
    const QString text = url.toString();
    if (WebViewCallbacks* home = _mainViewCallbacks()) home->onWebViewLoadStart(text);
    // Kept so that onReceivedError can tell a failure of the page itself from that of something
    // the page loads.
    _lastStartedUrl = text;
}

void WebViewController::onLoadStop(const QUrl& url) {
    if (WebViewCallbacks* home = _mainViewCallbacks()) home->onWebViewLoadStop(url.toString());
}

void WebViewController::onProgressChanged(int progress) {
    if (WebViewCallbacks* home = _mainViewCallbacks()) home->onWebViewProgressChanged(progress);
}

NavigationActionPolicy WebViewController::shouldOverrideUrlLoading(const NavigationAction& action) {
    NavigationRules::HomeDecision askHome;
    // Without callbacks the function stays empty, and the navigation rules decide with no home
    // page to ask.
    if (_callbacks) {
        askHome = [this](const NavigationAction& judged) {
            // A null view tells the home page that the main view is asking, not a pop-up. The last
            // argument lets it hide the pop-up; on the main view that does nothing.
            WebView* popupView = _popupWindow ? _view() : nullptr;
            return _callbacks->onWebViewShouldOverrideUrlLoading(popupView, judged, [this] { _hidePopupWindow(); });
        };
    }
    const NavigationActionPolicy policy =
        _navigation.decide(action, askHome, [this](const QUrl& url) { _openInBrowser(url); });
    // The engine may report this stopped load as a cancelled one; onReceivedError compares against
    // the address and keeps it out of the error log. Cancelled frames are not remembered.
    if (policy == NavigationActionPolicy::cancel && action.isForMainFrame) _cancelledUrl = action.url;
    return policy;
}

bool WebViewController::onCreateWindow(const CreateWindowRequest& request) {
    const QString url = request.url.toString();
    // A window without an address, as window.open() asks for, is answered with true before any
    // rule is consulted. Every other request is settled below and answered with false, whether or
    // not a window came of it.
    if (url.isEmpty() || url == u"about:blank") return true;
    _navigation.windowOpened(request.url);
    // A pop-up for an address outside the service is given an empty WindowAnswer, which
    // openPopupWindow reads as having to load the address itself.
    switch (NavigationRules::windowTarget(request.url)) {
        case NavigationRules::WindowTarget::popup:
            // The pop-up tells the same home page, as a pop-up. A page of the
            // service gets its window from the engine, which links the two.
            if (_openPopup)
                _openPopup(url, _callbacks, WebAddresses::isServiceWebPage(request.url) ? request.openIn : WindowAnswer());
            break;
        case NavigationRules::WindowTarget::browser:
            _openInBrowser(request.url);
            break;
        case NavigationRules::WindowTarget::refused:
            // Only the scheme is logged, so the refused address stays out of the log.
            logger.w(QStringLiteral("window refused: ") + request.url.scheme() + u':');
            break;
    }
    return false;
}

void WebViewController::_openInBrowser(const QUrl& url) {
    logger.w(QStringLiteral("opened in the default browser: ") +
             loggedAddress(url));
    if (!DefaultBrowser::open(url)) logger.e(QStringLiteral("the default browser did not take the address"));
}

NavigationActionPolicy WebViewController::onNavigationResponse(const NavigationResponse& response) {
    return NavigationRules::responsePolicy(response);
}

// Answers null as soon as the export has been handed over; the saving runs on as a task of its
// own. Bad arguments or bad Base64 throw before that, so no export is started for them.
json WebViewController::_flutterDownloadBob(const json& arguments) {
    // Emptiness is tested first because reading element 0 of an empty constant array is undefined
    // behaviour in the JSON library.
    if (arguments.empty() || !arguments[0].is_object())
        throw std::runtime_error("flutterDownloadBob expects a download object");
    const auto request = WebViewHookDownloadRequest::fromJson(arguments[0]);
    // A download without content is no error: it goes on with zero bytes.
    const QByteArray bytes = request.base64 ? decodeBase64(*request.base64) : QByteArray();
    QString filename = request.filename.value_or(QString());
    std::optional<QString> mimeType = request.mimeType;
    // Guessed only when the page gave no type, from the name and the bytes. This must come before
    // a missing name is replaced by the window title, which says nothing about the type.
    if (!mimeType) mimeType = QMimeDatabase().mimeTypeForFileNameAndData(filename, bytes).name();
    const QString extension = extensionOf(mimeType);
    if (filename.isEmpty() || filename == u"Unknown") filename = _popupTitle();
    if (WebViewDownloads* exports = _exports())
        Async::spawn(exports->onWebViewDownloadFile(bytes, filename, extension));
    return nullptr;
}

// For example, "data:text/plain;base64,SGk=" gives "Hi" and "data:,a%20b" gives "a b". Throws when
// there is no comma or the Base64 text is damaged. The address is taken by value so that a large
// image can be moved in.
QByteArray WebViewController::decodeDataUrl(QByteArray address) {
    // The data follows the first comma; percent-encoded markup may hold more.
    const qsizetype comma = address.indexOf(',');
    if (comma < 0) throw std::runtime_error("the data address holds no data");
    // The marker counts only as the last part before the comma, in upper or lower case.
    const bool base64 = address.first(comma).toLower().endsWith(";base64");
    address.remove(0, comma + 1);
    // Only percent-escapes are resolved: a plus sign stays a plus sign and blanks are kept.
    if (!base64) return QByteArray::fromPercentEncoding(address);
    // As a browser reads it: percent-escapes first, and blanks inside the
    // Base64 text do not count.
    if (address.contains('%')) address = QByteArray::fromPercentEncoding(address);
    address.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
    // Decoded in place: no second buffer of the size of the image.
    auto decoded = QByteArray::fromBase64Encoding(std::move(address), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("the image's content is not valid Base64");
    return std::move(*decoded);
}

void WebViewController::onDownloadStartRequest(const DownloadStartRequest& request) {
    QByteArray address = request.url.scheme() == u"data" ? request.url.toEncoded() : QByteArray();
    if (address.startsWith("data:image/")) {
        QByteArray bytes;
        try {
            // The address is moved away here and must not be read afterwards.
            bytes = decodeDataUrl(std::move(address));
        } catch (const std::exception& error) {
            // Caught here and not left to the wrapper in _listenTo, so that the download listener
            // hears of the failure as well as the log.
            logger.e(QStringLiteral("onDownloadStartRequest: ") + QString::fromUtf8(error.what()));
            if (WebViewDownloads* exports = _exports())
                exports->onWebViewDownloadFailed(QString::fromUtf8(error.what()));
            return;
        }
        // The main view has no window title of its own: the name the page
        // gave the link is the one the user expects.
        const QString filename = _popupWindow ? _popupTitle() : request.suggestedFilename;
        if (WebViewDownloads* exports = _exports())
            Async::spawn(exports->onWebViewDownloadFile(std::move(bytes), filename, extensionOf(request.mimeType)));
        return;
    }
    // Everything else (blob exports, a file the page links to) the engine
    // writes itself, once the user has chosen where.
    WebViewDownloads* exports = _exports();
    // Both are needed: the engine's download object to write the file and a listener to take it
    // on.
    if (!request.download || !exports) return;
    QString filename = request.suggestedFilename;
    std::optional<QString> mimeType;
    // An empty type is turned into none, so that the blob branch below guesses one from the name.
    if (!request.mimeType.isEmpty()) mimeType = request.mimeType;
    // Only the last part counts: "data.tar.gz" gives "gz".
    const QString ownSuffix = QFileInfo(filename).suffix();
    QString extension;
    // For a blob the type goes before the name, for a linked file the name before the type:
    // "a.bin" sent as image/png is saved as png from a blob and as bin from a link.
    if (request.url.scheme() == u"blob") {
        // Matched by the name alone, as there is no file on disk yet whose content could be read.
        if (!mimeType) mimeType = QMimeDatabase().mimeTypeForFile(filename, QMimeDatabase::MatchExtension).name();
        // A type without a usual extension (plain bytes) keeps the name's own.
        extension = extensionOf(mimeType);
        if (extension.isEmpty()) extension = ownSuffix;
    } else {
        // A linked file keeps the name the server gave it.
        extension = ownSuffix.isEmpty() ? extensionOf(mimeType) : ownSuffix;
    }
    // Replaced only after the suffix was taken, or a window title such as "Version 1.2" would
    // yield the extension "2".
    if (filename.isEmpty() || filename == u"Unknown") filename = _popupTitle();
    exports->onWebViewSaveDownload(*request.download, filename, extension);
}

std::optional<WebResourceResponse> WebViewController::shouldInterceptRequest(const WebResourceRequest& request) {
    // The page's own copy of the XMLHttpRequest hook library must not load
    // over the one the document-start script installed.
    if (!request.url.toString().contains(kAjaxHookFile)) return std::nullopt;
    // The page gets a small working script instead of a failed request, so its script element
    // still loads. Requests answered with none above go their usual way.
    WebResourceResponse response;
    response.contentEncoding = QStringLiteral("utf-8");
    response.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/javascript"));
    response.data = QByteArrayLiteral("console.warn(\"ajaxhook blocked\")");
    return response;
}

void WebViewController::onConsoleMessage(const ConsoleMessage& message) {
    if (WebView* view = _view()) PageConsoleLog::note(message, view->url());
    // Both texts must be present, in exactly this case; any other message ends here, after the log
    // has had its chance at it.
    if (!message.message.contains(QLatin1String("notallowederror")) ||
        !message.message.contains(QLatin1String("possibly because the user denied permission")))
        return;
    // Another site's page may not make the program speak, nor may another
    // site's frame inside a service page.
    if (!_showsServicePage() || !isServiceScript(message.source)) return;
    logger.w(QStringLiteral("onWebViewMicrophonePermissionDenied: ") + message.message);
    const std::optional<QString> notice =
        _callbacks ? _callbacks->onWebViewMicrophonePermissionDenied() : std::nullopt;
    std::optional<json> argument;
    // Without a text from the home page the function is called with no argument at all.
    if (notice && !notice->isEmpty()) argument = json{{"message", notice->toStdString()}};
    // The task can outlive both this call and the controller, hence the QPointer, which is tested
    // again after the wait. The values are passed as parameters and not captured: captures would
    // die with the temporary lambda while the coroutine still runs.
    Async::spawn([](QPointer<WebViewController> self, std::optional<json> argument) -> QCoro::Task<> {
        const auto shown = co_await self->_evaluateJavascript(
            argument, QStringLiteral("flutterMicrophonePermissionDeniedNotification"));
        // The page's bridge is not in the notice's world: the host opens the
        // privacy page the notice leads to itself.
        if (self && shown == json(true)) self->_openPrivacyAndSecurity(QStringLiteral("Privacy_Microphone"));
    }(this, argument));
}

void WebViewController::onReceivedError(const WebResourceRequest& request, const WebResourceError& error) {
    if (request.url.scheme() == u"data") return;
    const QString url = request.url.toString();
    // Both must hold, so a load cancelled by anyone else is still logged.
    const bool cancelledHere = error.type == WebResourceErrorType::cancelled && request.url == _cancelledUrl;
    if (!cancelledHere)
        logger.e(QStringLiteral("onReceivedError: ") + error.description + QStringLiteral(", url: ") + url);
    const QString appleSignIn = WebAddresses::signInEndpoint(WebAddresses::SignInProvider::apple);
    // A cancelled Apple sign-in only hides the pop-up. It returns before the home page is told of
    // a failure or a stopped load.
    if (error.type == WebResourceErrorType::cancelled && url.startsWith(appleSignIn)) {
        _hidePopupWindow();
        return;
    }
    if (WebViewCallbacks* home = _mainViewCallbacks(); home && request.isForMainFrame)
        home->onWebViewLoadFailed(url, error);
    const bool offline = error.type == WebResourceErrorType::notConnectedToInternet ||
                         error.type == WebResourceErrorType::connectionAborted ||
                         error.type == WebResourceErrorType::hostLookupFailed;
    // Being offline ends the loading state whatever address failed, even that of an image. Other
    // errors end it only when the failed address is the page last started, so one missing picture
    // does not.
    if (offline || url == _lastStartedUrl) {
        if (WebViewCallbacks* home = _mainViewCallbacks()) home->onWebViewLoadStop(url);
    }
}

void WebViewController::onPermissionRequest(const PermissionRequest& request, PermissionAnswer answer) {
    SitePermissions::decide(request, std::move(answer));
}

bool WebViewController::mayAccessPickedFiles(const QUrl& origin) { return WebAddresses::isServiceWebPage(origin); }

// Deletion waits for the event loop, because this runs inside the view's own signal and the
// controller is still in use on the stack.
void WebViewController::onExit() {
    qDebug().noquote() << "Browser closed!";
    // The window is gone; the controller goes with it.
    deleteLater();
}

json WebViewController::_flutterOpenPrivacyAndSecurity(const json& arguments) {
    QString kind;
    // No argument, or one that is not an object, opens the page with an empty kind. An object must
    // carry its "type" as text, or the call throws.
    if (!arguments.empty() && arguments[0].is_object()) {
        if (!arguments[0].contains("type") || !arguments[0]["type"].is_string())
            throw std::runtime_error("the privacy page kind is not text");
        kind = QString::fromStdString(arguments[0]["type"].get<std::string>());
    }
    _openPrivacyAndSecurity(kind);
    return nullptr;
}

void WebViewController::_openPrivacyAndSecurity(const QString& kind) {
    if (WebViewCallbacks* home = _mainViewCallbacks()) home->onWebViewOpenPrivacyAndSecurity(kind);
}

// None is passed on as none: _evaluateJavascript gives it when there is no view or the view shows
// another site. An empty array gives an empty list, so callers can tell "nothing stored" from "not
// asked".
std::optional<std::vector<WebViewHookLocalStorageItem>> WebViewController::_decodeItems(
    const std::optional<json>& result) {
    if (!result) return std::nullopt;
    if (!result->is_array()) throw std::runtime_error("the page's local storage answer is not a list");
    std::vector<WebViewHookLocalStorageItem> items;
    for (const json& element : *result) items.push_back(WebViewHookLocalStorageItem::fromJson(element));
    return items;
}

QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> WebViewController::getLocalStorages(
    QStringList keys) {
    // The keys travel as one array argument, as in flutterGetLocalStorages(["a","b"]); no keys
    // send an empty array.
    json list = json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    co_return _decodeItems(co_await _evaluateJavascript(list, QStringLiteral("flutterGetLocalStorages")));
}

QCoro::Task<std::optional<std::vector<WebViewHookLocalStorageItem>>> WebViewController::setLocalStorages(
    std::vector<WebViewHookLocalStorageItem> items) {
    json list = json::array();
    for (const auto& item : items) list.push_back(item.toJson());
    // The items are wrapped in an object, and the page's reply is read as the same kind of list
    // that getLocalStorages returns.
    const json argument = {{"items", list}, {"echo", true}};
    co_return _decodeItems(co_await _evaluateJavascript(argument, QStringLiteral("flutterSetLocalStorages")));
}

// The navigation rules are told before the load begins, so that they know of it when the engine
// asks. The task ends once the load has been requested, not when the page is shown; without a view
// nothing loads.
QCoro::Task<> WebViewController::loadUrl(QString url) {
    _navigation.programWillLoad();
    if (WebView* view = _view()) view->loadUrl(QUrl(url));
    co_return;
}

// The listener is looked up at each use, so one registered later is found. It is null for a window
// without callbacks, which therefore exports nothing.
WebViewDownloads* WebViewController::_exports() const { return _callbacks ? WebViewDownloads::listener() : nullptr; }

// The window is hidden, not destroyed: its view and this controller live on until onExit.
void WebViewController::_hidePopupWindow() {
    if (_popupWindow) _popupWindow->hide();
}

// Empty for the main view, so a download there without a name of its own reaches the listener with
// an empty one.
QString WebViewController::_popupTitle() const { return _popupWindow ? _popupWindow->title() : QString(); }
