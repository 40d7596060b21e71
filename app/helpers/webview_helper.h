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

#include "helpers/web_addresses.h"
#include "helpers/webview_controller.h"
#include "platform/browser_settings.h"
#include "platform/user_script.h"
#include "platform/web_view.h"

class QWidget;
class WebEngineEnvironment;

class WebViewHelper {
public:
    using PopupWindowFactory =
        std::function<std::unique_ptr<PopupWindow>(const BrowserSettings& settings, WebViewDecisions& decisions)>;

    static QCoro::Task<> init(QString documentStartScript, std::optional<QSizeF> screenSize, QString userAgent,
                              QString webviewDataDir, std::optional<bool> inspectable);
    static BrowserSettings getBrowserSettings(std::optional<QRectF> windowFrame = std::nullopt);
    // The main view, or `fallback` when no engine is installed.
    static QWidget* createWebView(WebViewCallbacks callbacks, QWidget* fallback, const QString& url);
    static QCoro::Task<> openWebPage(QString url, WebViewCallbacks callbacks = {});
    // The address rules live in WebAddresses; these are their names here.
    static std::optional<QSizeF> getWindowSizeByUrl(const QString& url) { return WebAddresses::getWindowSizeByUrl(url); }
    static QString normalizeUrl(const QString& url) { return WebAddresses::normalizeUrl(url); }

    static bool available() { return _available; }
    static QString userAgent() { return _userAgent; }
    static std::optional<QSizeF> screenSize() { return _screenSize; }
    static const QList<UserScript>& userScripts() { return _userScripts; }
    // The engine environment views are made in (the default one without a data folder).
    static WebEngineEnvironment& environment();
    static bool hasOwnEnvironment() { return _environmentFolder.has_value(); }
    // Releases the engine's profile once every view is gone, which makes the
    // engine write cookies and local storage to the data folder.
    static void closeEnvironment();

    static PopupWindowFactory popupWindowFactory();
    // How the views' controllers open a page in a new pop-up window.
    static WebViewController::PopupOpener popupOpener();
    // Tests open fake windows; an empty factory restores the engine's.
    static void setPopupWindowFactory(PopupWindowFactory factory);
    static void resetForTesting();

private:
    static inline bool _available = true;
    static inline std::optional<QString> _environmentFolder;  // the data folder, when the engine is there
    static inline WebEngineEnvironment* _environment = nullptr;
    static inline QString _userAgent;
    static inline std::optional<QSizeF> _screenSize;
    static inline std::optional<bool> _inspectable;
    static inline QList<UserScript> _userScripts;
    static inline PopupWindowFactory _popupWindowFactory;
};
