#include "helpers/webview_helper.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUrl>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "generated/assets/scripts.h"
#include "global/async.h"
#include "global/provisioning.h"
#include "platform/web_engine_environment.h"
#include "platform/web_engine_runtime.h"
#include "platform/web_engine_page.h"
#include "platform/web_engine_view.h"
#include "platform/web_popup_window.h"

namespace {
// Form-style: unreserved characters stay, space becomes "+", the rest is
// percent-encoded, so equal maps always give equal text.
QString formEncode(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(" -._*", QByteArray(), '%').replace(' ', '+'));
}

QString formDecode(QString text) {
    return QUrl::fromPercentEncoding(text.replace(u'+', u' ').toUtf8());
}

// The document-start script learns the API domain at run time, so one
// build follows provisioning.json.
QString apiDomainPrologue() {
    // dump() quotes and escapes the domain, so example.com reaches the script as the string
    // literal "example.com", and a quote or backslash inside it cannot end the literal early.
    const nlohmann::ordered_json domain = Provisioning::text("/apiDomain").toStdString();
    return QStringLiteral("var lumoraApiDomain = %1;\n").arg(QString::fromStdString(domain.dump()));
}
}  // namespace

QCoro::Task<> WebViewHelper::init(QString documentStartScript, std::optional<QSizeF> screenSize,
                                  QString userAgent, QString webviewDataDir, std::optional<bool> inspectable) {
    if (!webviewDataDir.isEmpty()) {
        if (!QDir().mkpath(webviewDataDir))
            throw std::runtime_error("cannot create the web view folder " + webviewDataDir.toStdString());
        if (const auto version = WebEngineRuntime::version()) {
            _environmentFolder = webviewDataDir;
            userAgent += QStringLiteral(" Edg/") + *version;
        } else {
            _available = false;
        }
    }
    _userAgent = userAgent;
    _screenSize = screenSize;
    _inspectable = inspectable;
    _userScripts = {
        UserScript{apiDomainPrologue() + documentStartScript, UserScriptInjectionTime::atDocumentStart},
        UserScript{Assets::scripts().documentEnd, UserScriptInjectionTime::atDocumentEnd},
    };
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*.debug=false"));
    co_return;
}

WebEngineEnvironment& WebViewHelper::environment() {
    if (!_environmentFolder) return WebEngineEnvironment::defaultEnvironment();
    // Made with the first view: starting the engine is left to the views.
    if (!_environment) _environment = new WebEngineEnvironment(*_environmentFolder);
    return *_environment;
}

void WebViewHelper::closeEnvironment() {
    delete _environment;
    _environment = nullptr;
    _environmentFolder.reset();
}

BrowserSettings WebViewHelper::getBrowserSettings(std::optional<QRectF> windowFrame) {
    BrowserSettings settings;
    settings.windowSettings.windowFrame = windowFrame;
    settings.webViewSettings.userAgent = _userAgent;
    settings.webViewSettings.isInspectable = _inspectable;
    return settings;
}

QWidget* WebViewHelper::createWebView(WebViewCallbacks callbacks, QWidget* fallback, const QString& url) {
    if (!_available) {
        if (callbacks.onWebViewLoadStop) callbacks.onWebViewLoadStop(url);
        return fallback;
    }
    const auto onCreated = callbacks.onWebViewCreated;
    auto* controller = new WebViewController(std::move(callbacks));
    auto* view = new WebEngineView(environment(), getBrowserSettings().webViewSettings, _userScripts, controller);
    controller->setParent(view);
    controller->onWebViewCreated(view->webPage());
    if (onCreated) onCreated(controller);
    view->webPage()->loadUrl(QUrl(url));
    return view;
}

QCoro::Task<> WebViewHelper::openWebPage(QString url, WebViewCallbacks callbacks) {
    if (url.isEmpty()) co_return;
    // Only the callbacks a pop-up forwards; no load or progress reports.
    WebViewCallbacks popup;
    popup.onWebViewShouldOverrideUrlLoading = std::move(callbacks.onWebViewShouldOverrideUrlLoading);
    popup.onWebViewDownloadFile = std::move(callbacks.onWebViewDownloadFile);
    popup.onWebViewSaveDownload = std::move(callbacks.onWebViewSaveDownload);
    popup.onWebViewDownloadFailed = std::move(callbacks.onWebViewDownloadFailed);
    popup.onWebViewInterceptRequest = std::move(callbacks.onWebViewInterceptRequest);
    popup.onWebViewMicrophonePermissionDenied = std::move(callbacks.onWebViewMicrophonePermissionDenied);
    auto* controller = new WebViewController(std::move(popup));

    std::optional<QRectF> frame;
    const auto size = getWindowSizeByUrl(url);
    if (size && _screenSize) {
        frame = QRectF((_screenSize->width() - size->width()) / 2, (_screenSize->height() - size->height()) / 2,
                       size->width(), size->height());
    }
    controller->openPopupWindow(getBrowserSettings(frame), QUrl(url));
    co_return;
}

WebViewHelper::PopupWindowFactory WebViewHelper::popupWindowFactory() {
    if (_popupWindowFactory) return _popupWindowFactory;
    return [](const BrowserSettings& settings, WebViewEventReceiver& receiver) -> std::unique_ptr<PopupWindow> {
        return std::make_unique<WebPopupWindow>(environment(), settings, _userScripts, receiver);
    };
}

void WebViewHelper::setPopupWindowFactory(PopupWindowFactory factory) { _popupWindowFactory = std::move(factory); }

const std::vector<std::pair<QString, QSizeF>>& WebViewHelper::_thirdPartyLoginPopupWindowSize() {
    static const std::vector<std::pair<QString, QSizeF>> table = [] {
        auto endpoint = [](const char* hostKey, const char* path) {
            return QStringLiteral("https://") + Provisioning::text(hostKey) + QLatin1String(path);
        };
        return std::vector<std::pair<QString, QSizeF>>{
            {endpoint("/signInHosts/dingtalk", "/connect/qrconnect"), QSizeF(400, 520)},
            {endpoint("/signInHosts/qq", "/oauth2.0/authorize"), QSizeF(550, 740)},
            {endpoint("/signInHosts/apple", "/auth/authorize"), QSizeF(560, 720)},
            {endpoint("/signInHosts/facebook", "/dialog/oauth"), QSizeF(1050, 680)},
            {endpoint("/signInHosts/google", "/o/oauth2/auth"), QSizeF(500, 700)},
        };
    }();
    return table;
}

std::optional<QSizeF> WebViewHelper::getWindowSizeByUrl(const QString& url) {
    for (const auto& [key, size] : _thirdPartyLoginPopupWindowSize())
        if (url.contains(key)) return size;
    return std::nullopt;
}

bool WebViewHelper::isServiceWebPage(const QUrl& url) {
    if (url.scheme() != u"https" || url.host().isEmpty()) return false;
    const auto& hosts = Provisioning::document().at("webHosts");
    for (const auto& entry : hosts) {
        if (!entry.is_string()) continue;
        // A provisioned host may carry ":port".
        const QUrl provisioned(QStringLiteral("https://") + QString::fromStdString(entry.get<std::string>()));
        if (provisioned.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            provisioned.port(443) == url.port(443))
            return true;
    }
    return false;
}

QString WebViewHelper::normalizeUrl(const QString& url) {
    // As a browser reads it: characters outside the grammar (a raw space, "{",
    // a stray "%") are percent-encoded, not refused.
    const QUrl uri(url, QUrl::TolerantMode);
    if (url.isEmpty()) return url;  // an empty reference, though Qt calls it invalid
    if (!uri.isValid()) throw std::runtime_error("not a valid address: " + uri.errorString().toStdString());
    if (!uri.hasQuery()) return url;

    std::map<QString, QString> parameters;  // ordered by key, code unit by code unit
    for (const QString& pair : uri.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = formDecode(equals < 0 ? pair : pair.left(equals));
        parameters[key] = equals < 0 ? QString() : formDecode(pair.mid(equals + 1));
    }
    if (parameters.size() == 1) return url;

    for (const char* removed : {"auth_key", "Expires", "rnd"}) parameters.erase(QString::fromLatin1(removed));
    QStringList query;
    for (const auto& [key, value] : parameters)
        if (!key.isEmpty() && !value.isEmpty()) query << formEncode(key) + u'=' + formEncode(value);

    QString text = uri.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (!query.isEmpty()) text += u'?' + query.join(u'&');
    if (uri.hasFragment()) text += u'#' + uri.fragment(QUrl::FullyEncoded);
    return text;
}

void WebViewHelper::resetForTesting() {
    _available = true;
    _environmentFolder.reset();
    _environment = nullptr;
    _userAgent.clear();
    _screenSize.reset();
    _inspectable.reset();
    _userScripts.clear();
    _popupWindowFactory = nullptr;
}
