#include "engine/web_popup_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "engine/web_engine_page.h"
#include "engine/web_engine_view.h"

namespace {
// A frame comes centred on the primary screen as the native helper measures
// it, in that helper's logical pixels. The toolkit's may differ (a scale set
// for Qt alone, QT_SCALE_FACTOR, or an X server whose stated millimetres are
// not the desktop's scale), which would put the window off-centre or partly
// off the screen: the frame's size goes centred on the primary screen as the
// toolkit has it, which is the frame itself where the two agree.
QRect placed(const QRectF& frame) {
    QRect area = frame.toRect();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) area.moveCenter(screen->geometry().center());
    return area;
}
}  // namespace

WebPopupWindow::WebPopupWindow(WebEngineEnvironment& environment, const BrowserSettings& settings,
                               const QList<UserScript>& userScripts, WebViewDecisions& decisions)
    : QWidget(nullptr, Qt::Window),
      _view(new WebEngineView(environment, settings.webViewSettings, userScripts, &decisions, this)),
      _progress(new QProgressBar(this)) {
    const PopupWindowSettings& window = settings.windowSettings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _progress->setRange(0, 100);
    _progress->setTextVisible(false);
    _progress->setMaximumHeight(3);
    _progress->setVisible(!window.hideProgressBar);
    layout->addWidget(_progress);
    layout->addWidget(_view, 1);

    WebEnginePage* page = _view->webPage();
    connect(page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    if (!window.hideProgressBar) {
        connect(page, &QWebEnginePage::loadProgress, _progress, &QProgressBar::setValue);
        connect(page, &QWebEnginePage::loadStarted, _progress, &QProgressBar::show);
        connect(page, &QWebEnginePage::loadFinished, _progress, &QProgressBar::hide);
    }

    setWindowOpacity(window.windowAlphaValue);
    if (window.windowFrame) setGeometry(placed(*window.windowFrame));
    else resize(800, 600);
    if (!window.hidden) show();
}

// The controller owns this window and is being destroyed.
WebPopupWindow::~WebPopupWindow() { _view->webPage()->detach(); }

WebView* WebPopupWindow::webView() { return _view->webPage(); }

QString WebPopupWindow::title() const { return _view->webPage()->QWebEnginePage::title(); }

void WebPopupWindow::hide() {
    QWidget::hide();
    // Later: this runs inside the engine's navigation decision, where the
    // page must not change state.
    QPointer<WebEnginePage> page = _view->webPage();
    QMetaObject::invokeMethod(
        this,
        [page] {
            if (!page || page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) return;
            page->setVisible(false);
            page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        },
        Qt::QueuedConnection);
}

void WebPopupWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    WebEnginePage* page = _view->webPage();
    emit page->events().closed();
    page->detach();
}
