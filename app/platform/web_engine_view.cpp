#include "platform/web_engine_view.h"

#include <QLabel>
#include <algorithm>

#include "platform/main_web_view.h"
#include "platform/web_engine_page.h"

WebEngineView::WebEngineView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                             const QList<UserScript>& userScripts, WebViewDecisions* decisions,
                             QWidget* parent)
    : QWebEngineView(parent), _page(new WebEnginePage(environment, settings, userScripts, decisions, this)) {
    setPage(_page);
    if (settings.disableContextMenu) setContextMenuPolicy(Qt::NoContextMenu);
    setEnabled(settings.userInteractionEnabled);
    if (settings.isInspectable.value_or(false)) _page->enableDevTools(this);
    if (settings.statusBarEnabled) {
        _statusBubble = new QLabel(this);
        _statusBubble->setAttribute(Qt::WA_TransparentForMouseEvents);
        _statusBubble->setStyleSheet(QStringLiteral(
            "background: #f1f3f4; color: #202124; border: 1px solid #dadce0; border-top-right-radius: 3px;"
            " padding: 2px 6px;"));
        _statusBubble->hide();
        connect(_page, &QWebEnginePage::linkHovered, this, &WebEngineView::_showLinkStatus);
    }
}

void WebEngineView::_showLinkStatus(const QUrl& url) {
    _hoveredLink = url;
    if (url.isEmpty()) {
        _statusBubble->hide();
        return;
    }
    // At most two thirds of the view, cut in the middle as browsers do.
    const int room = std::max(width() * 2 / 3, 120);
    _statusBubble->setText(_statusBubble->fontMetrics().elidedText(url.toDisplayString(), Qt::ElideMiddle, room));
    _statusBubble->adjustSize();
    _statusBubble->move(0, height() - _statusBubble->height());
    _statusBubble->raise();
    _statusBubble->show();
}

void WebEngineView::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    if (_statusBubble && _statusBubble->isVisible()) _showLinkStatus(_hoveredLink);
}

WebEngineView::~WebEngineView() {
    // The controller may be torn down with this widget's children; nothing
    // reaches it from here on.
    _page->detach();
}

MainWebView createMainWebView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                              const QList<UserScript>& userScripts, WebViewDecisions* decisions) {
    auto* view = new WebEngineView(environment, settings, userScripts, decisions);
    return {view, view->webPage()};
}
