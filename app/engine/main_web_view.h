#pragma once
// Makes the main window's browser view behind the program's own interfaces,
// so that the layers above this folder need none of the engine's headers.

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>

#include "engine/browser_settings.h"
#include "engine/user_script.h"
#include "engine/web_view.h"

class PageZoom;
class QWidget;
class WebEngineEnvironment;

struct MainWebView {
    QWidget* widget;  // placed in the window
    WebView* page;    // driven by the view's controller
    PageZoom* zoom;   // none when the settings ask for no zoom
    // Lets the page leave before the program ends (WebEnginePage::leave);
    // true once the view is gone.
    std::function<QCoro::Task<bool>(bool askUser)> leave;
    // Nobody answers from now on: an open question ends (WebEnginePage::stopAsking).
    std::function<void()> stopAsking;
};

MainWebView createMainWebView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                              const QList<UserScript>& userScripts, WebViewDecisions* decisions);
