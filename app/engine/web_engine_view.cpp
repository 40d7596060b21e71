#include "engine/web_engine_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWheelEvent>
#include <algorithm>

#include "engine/find_bar.h"
#include "engine/main_web_view.h"
#include "engine/page_context_menu.h"
#include "engine/page_fullscreen.h"
#include "engine/page_print.h"
#include "engine/page_zoom.h"
#include "engine/web_engine_page.h"
#include "engine/window_title.h"

WebEngineView::WebEngineView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                             const QList<UserScript>& userScripts, WebViewDecisions* decisions,
                             QWidget* parent)
    : QWebEngineView(parent),
      _page(new WebEnginePage(environment, settings, userScripts, decisions, this)),
      _translate(settings.translate) {
    setPage(_page);
    _print = new PagePrint(this);
    _fullscreen = new PageFullscreen(this);
    if (settings.disableContextMenu) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, &WebEngineView::_showContextMenu);
    }
    _findBar = new FindBar(this, settings.translate);
    // The engine hands a key the page left unhandled to this view's parent.
    if (parentWidget()) parentWidget()->installEventFilter(this);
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
    if (settings.zoomPercent) {
        _zoom = new PageZoom(this, *settings.zoomPercent);
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->installEventFilter(this);
    }
}

bool WebEngineView::event(QEvent* event) {
    // Qt's own context-menu events (the menu key) go on to the parent, as
    // without a menu; the engine's requests come as customContextMenuRequested.
    if (event->type() == QEvent::ContextMenu) {
        event->ignore();
        return false;
    }
    // The engine hands a key the page left unhandled to this view's parent.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
    if (event->type() == QEvent::ParentChange) emit parentChanged();
    if (_zoom) {
        // The engine's own widget inside the view takes the wheel.
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        }
    }
    return QWebEngineView::event(event);
}

bool WebEngineView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if ((_zoom && _zoom->handleKey(key)) || _findBar->handleKey(key) || _print->handleKey(key) ||
            _fullscreen->handleKey(key)) {
            event->accept();
            return true;
        }
    }
    if (_zoom && watched != parentWidget() && event->type() == QEvent::Wheel)
        _zoom->noticeWheel(*static_cast<QWheelEvent*>(event));
    return QWebEngineView::eventFilter(watched, event);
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

void WebEngineView::_showContextMenu() {
    QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request) return;
    const auto openInBrowser = [page = _page](const QUrl& url) { emit page->events().browserLinkRequested(url); };
    const auto print = [view = QPointer<WebEngineView>(this)] {
        if (view) view->openPrintDialog();
    };
    if (QMenu* menu = PageContextMenu::create(_page, *request, _translate, openInBrowser, print, this))
        menu->popup(mapToGlobal(request->position()));
}

void WebEngineView::openPrintDialog() { _print->openDialog(); }

void WebEngineView::resizeEvent(QResizeEvent* event) {
    QWebEngineView::resizeEvent(event);
    if (_statusBubble && _statusBubble->isVisible()) _showLinkStatus(_hoveredLink);
}

WebEngineView::~WebEngineView() {
    // The controller may be torn down with this widget's children; nothing
    // reaches it from here on.
    _page->detach();
}

namespace {
QCoro::Task<bool> leavePage(QPointer<WebEnginePage> page, bool askUser) {
    if (!page) co_return true;
    co_return co_await page->leave(askUser);
}
}  // namespace

MainWebView createMainWebView(WebEngineEnvironment& environment, const WebViewSettings& settings,
                              const QList<UserScript>& userScripts, WebViewDecisions* decisions) {
    auto* view = new WebEngineView(environment, settings, userScripts, decisions);
    followPageTitle(view);
    QPointer<WebEnginePage> page = view->webPage();
    return {view, view->webPage(), view->zoom(), [page](bool askUser) { return leavePage(page, askUser); },
            [page] {
                if (page) page->stopAsking();
            }};
}
