#pragma once
// A separate top-level window with its own browser view, of a frame's size
// and centred on the primary screen, titled by its page. Closing it is the
// view's last event (closed).

#include <QWidget>

#include "engine/browser_settings.h"
#include "engine/user_script.h"
#include "engine/web_view.h"

class QProgressBar;
class WebEngineEnvironment;
class WebEngineView;

class WebPopupWindow : public QWidget, public PopupWindow {
public:
    WebPopupWindow(WebEngineEnvironment& environment, const BrowserSettings& settings,
                   const QList<UserScript>& userScripts, WebViewDecisions& decisions);
    ~WebPopupWindow() override;

    WebView* webView() override;
    QString title() const override;
    // Hidden for good (nothing shows a pop-up again): its page gives up its
    // renderer; the window and the page object stay for their controller.
    void hide() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WebEngineView* _view;
    QProgressBar* _progress;
};
