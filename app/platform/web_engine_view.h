#pragma once
// The embedded browser view of a window: a widget around one WebEnginePage.

#include <QWebEngineView>

#include "platform/browser_settings.h"
#include "platform/user_script.h"
#include "platform/web_view.h"

class WebEngineEnvironment;
class WebEnginePage;

class WebEngineView : public QWebEngineView {
public:
    WebEngineView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                  const QList<UserScript>& userScripts, WebViewEventReceiver* receiver,
                  QWidget* parent = nullptr);
    ~WebEngineView() override;

    WebEnginePage* webPage() const { return _page; }

private:
    WebEnginePage* _page;
};
