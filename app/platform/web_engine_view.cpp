#include "platform/web_engine_view.h"

#include "platform/web_engine_page.h"

WebEngineView::WebEngineView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                             const QList<UserScript>& userScripts, WebViewEventReceiver* receiver,
                             QWidget* parent)
    : QWebEngineView(parent), _page(new WebEnginePage(environment, settings, userScripts, receiver, this)) {
    setPage(_page);
    if (settings.disableContextMenu) setContextMenuPolicy(Qt::NoContextMenu);
    setEnabled(settings.userInteractionEnabled);
    if (settings.isInspectable.value_or(false)) _page->enableDevTools(this);
}

WebEngineView::~WebEngineView() {
    // The receiver may be torn down with this widget's children; no event
    // reaches it from here on.
    _page->setReceiver(nullptr);
}
