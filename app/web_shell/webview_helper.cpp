/*
 * Prepares what every browser view shares and builds the views from it. init fills one State with
 * the user agent, the scripts and the data folder, and has to run before a view is made, because
 * each view takes its settings and scripts from that State at creation. The main view and the
 * pop-ups both get a controller first, then a view or window that puts its decisions to that
 * controller. Every controller also receives popupOpener, so a page in a pop-up can open further
 * pop-ups by the same path.
 */
#include "web_shell/webview_helper.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUrl>
#include <stdexcept>

#include "base/async.h"
#include "generated/assets/scripts.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "core/web_addresses.h"
#include "engine/engine_color_scheme.h"
#include "engine/main_web_view.h"
#include "engine/page_zoom.h"
#include "engine/web_engine_environment.h"
#include "engine/web_engine_runtime.h"
#include "engine/web_popup_window.h"
#include "i18n/i18n.h"
#include "os/color_scheme.h"
#include "os/leaving.h"

namespace {
// The document-start script learns the API domain at run time, so one
// build follows provisioning.json.
QString apiDomainPrologue() {
    // Dumping the domain as JSON yields a quoted and escaped JavaScript literal: the text abc
    // gives var lumoraApiDomain = "abc"; and a quote inside it cannot end the string.
    const nlohmann::ordered_json domain = Provisioning::text("/apiDomain").toStdString();
    return QStringLiteral("var lumoraApiDomain = %1;\n").arg(QString::fromStdString(domain.dump()));
}
}  // namespace

// The replacement is looked up on each call, so a State put in place takes effect at once and the
// real one is left untouched.
WebViewHelper::State& WebViewHelper::_state() {
    static State real;
    State* replacement = Replaceable<State>::replacement();
    return replacement ? *replacement : real;
}

// Nothing here suspends, so the work is done when the call returns; an exception is kept in the
// task and reaches whoever awaits it.
QCoro::Task<> WebViewHelper::init(QString documentStartScript, std::optional<QSizeF> screenSize,
                                  QString userAgent, QString webviewDataDir, std::optional<bool> inspectable) {
    if (!webviewDataDir.isEmpty()) {
        if (!QDir().mkpath(webviewDataDir))
            throw std::runtime_error("cannot create the web view folder " + webviewDataDir.toStdString());
        // The folder is recorded only when an engine is found. Without one, available turns false
        // and createWebView uses its fallback.
        if (const auto version = WebEngineRuntime::version()) {
            _state().environmentFolder = webviewDataDir;
            userAgent += QStringLiteral(" Edg/") + *version;
        } else {
            _state().available = false;
        }
    }
    _state().userAgent = userAgent;
    _state().screenSize = screenSize;
    _state().inspectable = inspectable;
    // The functions the host calls live in its own world.
    UserScript hostFunctions{Assets::scripts().hostFunctions, UserScriptInjectionTime::atDocumentStart};
    hostFunctions.world = ScriptWorld::host;
    // The prologue and the start script form one script, so lumoraApiDomain is set before the
    // first line that may read it.
    _state().userScripts = {
        UserScript{apiDomainPrologue() + documentStartScript, UserScriptInjectionTime::atDocumentStart},
        UserScript{Assets::scripts().documentEnd, UserScriptInjectionTime::atDocumentEnd},
        hostFunctions,
    };
    // Only debug messages are silenced; the engine's warnings and errors still reach the log.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*.debug=false"));
    // Before the first view starts the engine.
    EngineColorScheme::preferDark(ColorSchemes::current() == ColorScheme::dark);
    co_return;
}

WebEngineEnvironment& WebViewHelper::environment() {
    State& state = _state();
    // Made with the first view: starting the engine is left to the views.
    if (state.environmentFolder && !state.environment)
        state.environment = new WebEngineEnvironment(*state.environmentFolder);
    // With a data folder the pointer is set by now; without one the engine's default environment
    // serves.
    return state.environmentFolder ? *state.environment : WebEngineEnvironment::defaultEnvironment();
}

WebEngineEnvironment& WebViewHelper::_environmentForNewView() {
    WebEngineEnvironment& environment = WebViewHelper::environment();
    // Only "false", in any letter case, turns spell checking off; an empty setting leaves it on.
    // It is read again for each new view.
    const bool spellCheck = Config::getIniConfig(QStringLiteral("SpellCheck")).compare(u"false", Qt::CaseInsensitive) != 0;
    environment.setSpellCheck(spellCheck, Config::appLanguageCode());
    return environment;
}

// Forgetting the folder too makes a later environment() return the default one instead of starting
// a second environment on the same folder. A repeated call does nothing.
void WebViewHelper::closeEnvironment() {
    delete _state().environment;
    _state().environment = nullptr;
    _state().environmentFolder.reset();
}

BrowserSettings WebViewHelper::getBrowserSettings(std::optional<QRectF> windowFrame) {
    BrowserSettings settings;
    settings.windowSettings.windowFrame = windowFrame;
    settings.webViewSettings.userAgent = _state().userAgent;
    settings.webViewSettings.isInspectable = _state().inspectable;
    settings.webViewSettings.translate = &I18N::tr;
    settings.webViewSettings.clipboardTrusted = [](const QUrl& url) { return WebAddresses::isServiceWebPage(url); };
    return settings;
}

QWidget* WebViewHelper::createWebView(WebViewCallbacks& callbacks, const std::function<QWidget*()>& fallback,
                                      const QString& url, QSize size) {
    // Without an engine no controller exists and onWebViewCreated is never called, but the load
    // stop is still reported. The result is null when no fallback is given.
    if (!_state().available) {
        callbacks.onWebViewLoadStop(url);
        return fallback ? fallback() : nullptr;
    }
    auto* controller = new WebViewController(&callbacks, WebViewRole::mainView, popupOpener());
    // Only the main view zooms; its level is kept for the next start.
    WebViewSettings settings = getBrowserSettings().webViewSettings;
    settings.zoomPercent = ZoomLevels::fromText(Config::getIniConfig(QStringLiteral("Zoom")));
    const MainWebView view = createMainWebView(_environmentForNewView(), settings, _state().userScripts, controller);
    QObject::connect(view.zoom, &PageZoom::percentChanged, view.zoom, [](int percent) {
        Config::setIniConfig(QStringLiteral("Zoom"), QString::number(percent), true);
    });
    // The controller had to exist before the view, which takes it for its decisions; from here the
    // view owns and deletes it.
    controller->setParent(view.widget);
    // The program's end lets this page leave first.
    const int leaving = Leaving::setStep([leave = view.leave](Leaving::Ask ask) { return leave(ask == Leaving::Ask::user); },
                                         view.stopAsking);
    // The step calls into the view, so it must not outlive it.
    QObject::connect(view.widget, &QObject::destroyed, [leaving] { Leaving::clearStep(leaving); });
    // The controller listens, and the home page knows the controller, before loadUrl below, so the
    // first load's events find both in place.
    controller->onWebViewCreated(view.page);
    callbacks.onWebViewCreated(controller);
    if (size.isValid()) view.widget->resize(size);
    view.page->loadUrl(QUrl(url));
    return view.widget;
}

QCoro::Task<> WebViewHelper::openWebPage(QString url, WebViewCallbacks* callbacks,
                                         WebViewController::WindowAnswer openIn) {
    if (url.isEmpty()) co_return;
    auto* controller = new WebViewController(callbacks, WebViewRole::popup, popupOpener());

    std::optional<QRectF> frame;
    const auto size = WebAddresses::getWindowSizeByUrl(url);
    if (const auto& screen = _state().screenSize; size && screen) {
        // Centres the window: on a 1920 by 1080 screen, an 800 by 600 window starts at (560, 240).
        // If either size is unknown, no frame is set.
        frame = QRectF((screen->width() - size->width()) / 2, (screen->height() - size->height()) / 2,
                       size->width(), size->height());
    }
    controller->openPopupWindow(popupWindowFactory()(getBrowserSettings(frame), *controller), QUrl(url), openIn);
    co_return;
}

WebViewHelper::PopupWindowFactory WebViewHelper::popupWindowFactory() {
    // An empty replacement function is passed over in favour of the engine's own windows.
    if (const auto* replacement = Replaceable<PopupWindowFactory, WebViewHelper>::replacement();
        replacement && *replacement)
        return *replacement;
    return [](const BrowserSettings& settings, WebViewDecisions& decisions) -> std::unique_ptr<PopupWindow> {
        return std::make_unique<WebPopupWindow>(_environmentForNewView(), settings, _state().userScripts, decisions);
    };
}

WebViewController::PopupOpener WebViewHelper::popupOpener() {
    // Made at once: the engine's answer holds only during the page's request.
    return [](const QString& url, WebViewCallbacks* callbacks, const WebViewController::WindowAnswer& openIn) {
        // openWebPage starts running inside this call and never suspends, so openIn is used before
        // the page's request returns. A co_await ahead of openPopupWindow would break that.
        Async::spawn(openWebPage(url, callbacks, openIn));
    };
}

