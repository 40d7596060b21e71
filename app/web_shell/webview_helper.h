#pragma once
// Where the program's browser views are made: the environment prepared once
// at start-up, the user agent and the two scripts every page receives, the
// main view and the pop-up windows.

#include <QCoro/QCoroTask>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/replaceable.h"
#include "core/web_addresses.h"
#include "web_shell/webview_controller.h"
#include "engine/browser_settings.h"
#include "engine/user_script.h"
#include "engine/web_view.h"

class QWidget;
class WebEngineEnvironment;

class WebViewHelper {
public:
    using PopupWindowFactory =
        std::function<std::unique_ptr<PopupWindow>(const BrowserSettings& settings, WebViewDecisions& decisions)>;

    static QCoro::Task<> init(QString documentStartScript, std::optional<QSizeF> screenSize, QString userAgent,
                              QString webviewDataDir, std::optional<bool> inspectable);
    static BrowserSettings getBrowserSettings(std::optional<QRectF> windowFrame = std::nullopt);
    // The main view, whose controller tells `callbacks` (which outlives the
    // view), or what `fallback` makes when no engine is installed (and only
    // then). The page is first laid out at `size` when one is given.
    static QWidget* createWebView(WebViewCallbacks& callbacks, const std::function<QWidget*()>& fallback,
                                  const QString& url, QSize size = {});
    // A pop-up window, whose controller tells `callbacks` (none: nobody) what
    // a pop-up reports; with `openIn`, the engine opens the page's window in it.
    static QCoro::Task<> openWebPage(QString url, WebViewCallbacks* callbacks = nullptr,
                                     WebViewController::WindowAnswer openIn = {});

    static bool available() { return _state().available; }
    static QString userAgent() { return _state().userAgent; }
    static std::optional<QSizeF> screenSize() { return _state().screenSize; }
    static const QList<UserScript>& userScripts() { return _state().userScripts; }
    // The engine environment views are made in (the default one without a data folder).
    static WebEngineEnvironment& environment();
    static bool hasOwnEnvironment() { return _state().environmentFolder.has_value(); }
    // Releases the engine's profile once every view is gone, which makes the
    // engine write cookies and local storage to the data folder.
    static void closeEnvironment();

    // The engine's pop-up windows, or the factory a test put in place
    // (Replaceable<PopupWindowFactory, WebViewHelper>).
    static PopupWindowFactory popupWindowFactory();
    // How the views' controllers open a page in a new pop-up window.
    static WebViewController::PopupOpener popupOpener();

    // What init prepared; a test starts over with a fresh one in place
    // (Replaceable<WebViewHelper::State>::ScopedValue).
    struct State {
        bool available = true;
        std::optional<QString> environmentFolder;  // the data folder, when the engine is there
        WebEngineEnvironment* environment = nullptr;
        QString userAgent;
        std::optional<QSizeF> screenSize;
        std::optional<bool> inspectable;
        QList<UserScript> userScripts;
    };

private:
    // The environment, set to check spelling in the program's language as it
    // is now, for a new view.
    static WebEngineEnvironment& _environmentForNewView();
    static State& _state();
};
