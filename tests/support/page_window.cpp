/*
 * Puts a page view into a visible window that can take keyboard input, and finds screen points on
 * its elements. The constructor works in a fixed order: load, show, wait for exposure, then focus.
 * A failed load or a wait that runs out leaves ready() false.
 */
#include "support/page_window.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "engine/web_engine_view.h"
#include "support/event_loop.h"
#include "support/x_desktop.h"

PageWindow::PageWindow(HostRecorder& host, const QString& url) : _window(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = std::make_unique<MainView>(host, url);
    if (!_view->loaded()) return;
    layout->addWidget(_view->widget());
    _window->resize(1000, 700);
    _window->show();
    // X refuses the focus to a window that is not yet viewable, so exposure comes first.
    if (!waitUntil([&] { return _window->windowHandle() && _window->windowHandle()->isExposed(); })) return;
    XDesktop::focus(_window->winId());
    _view->widget()->setFocus();
    _ready = waitUntil([&] {
        // A web view may pass its focus to an inner widget, so either one holding it counts.
        QWidget* proxy = _view->widget()->focusProxy();
        return _view->widget()->hasFocus() || (proxy && proxy->hasFocus());
    });
}

PageWindow::~PageWindow() { _view.reset(); }

std::optional<QPoint> PageWindow::pointOf(const QString& selector, double x, double y) {
    const auto box = _view->waitForValue(
        QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return null;"
                       " var r = e.getBoundingClientRect();"
                       " return [r.left + r.width * %2 / 100, r.top + r.height * %3 / 100]; })()")
            .arg(QString::fromStdString(nlohmann::json(selector.toStdString()).dump()))
            .arg(x)
            .arg(y),
        std::chrono::seconds(5));
    if (!box || !box->is_array()) return std::nullopt;
    return _view->widget()->mapToGlobal(QPoint(qRound((*box)[0].get<double>()), qRound((*box)[1].get<double>())));
}
