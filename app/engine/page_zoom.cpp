#include "engine/page_zoom.h"

#include <QKeyEvent>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "base/clock.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kBubbleTime = 1500ms;
// The engine's own zoom for a Ctrl+wheel notch the page left unhandled.
constexpr double kEngineWheelStep = 0.1;
// How long the page's answer to a Ctrl+wheel turn is waited for, and how often it is looked at.
constexpr auto kEngineWatchTime = 2s;
constexpr auto kEngineWatchInterval = 15ms;
}  // namespace

namespace ZoomLevels {
int zoomedIn(int percent) {
    const auto next = std::upper_bound(kSteps.begin(), kSteps.end(), percent);
    return next == kSteps.end() ? kSteps.back() : *next;
}

int zoomedOut(int percent) {
    const auto next = std::lower_bound(kSteps.begin(), kSteps.end(), percent);
    return next == kSteps.begin() ? kSteps.front() : *(next - 1);
}

int fromText(const QString& text) {
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    return ok && percent >= kSteps.front() && percent <= kSteps.back() ? percent : 100;
}
}  // namespace ZoomLevels

PageZoom::PageZoom(QWebEngineView* view, int percent)
    : QObject(view), _view(view), _bubble(new QLabel(view)), _percent(percent) {
    _bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    _bubble->setAlignment(Qt::AlignCenter);
    _bubble->setStyleSheet(QStringLiteral(
        "background: #ffffff; color: #202124; border: 1px solid #dadce0; border-radius: 6px; padding: 8px 16px;"
        " font-size: 15px;"));
    _bubble->hide();
    _apply();
    // A new document may start from the engine's default; it gets the level again.
    connect(view->page(), &QWebEnginePage::loadFinished, this, &PageZoom::_apply);
    _engineWatch.setInterval(kEngineWatchInterval);
    connect(&_engineWatch, &QTimer::timeout, this, &PageZoom::_followEngineZoom);
}

bool PageZoom::handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::ControlModifier) return false;
    switch (event.key()) {
        case Qt::Key_Equal:
        case Qt::Key_Plus: zoomIn(); return true;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: zoomOut(); return true;
        case Qt::Key_0: reset(); return true;
        default: return false;
    }
}

void PageZoom::noticeWheel(const QWheelEvent& event) {
    if (!(event.modifiers() & Qt::ControlModifier)) return;
    _sinceWheel.start();
    _engineWatch.start();
}

// The engine zooms by its own amount once the page has let a Ctrl+wheel notch
// pass; that becomes as many of our steps, in the same direction.
void PageZoom::_followEngineZoom() {
    const double ours = _percent / 100.0;
    const double change = _view->zoomFactor() - ours;
    if (!qFuzzyIsNull(change)) {
        int notches = qRound(change / kEngineWheelStep);
        if (notches == 0) notches = change > 0 ? 1 : -1;
        int percent = _percent;
        for (; notches > 0; --notches) percent = ZoomLevels::zoomedIn(percent);
        for (; notches < 0; ++notches) percent = ZoomLevels::zoomedOut(percent);
        _setPercent(percent);
        _apply();  // at an end, back from where the engine went
    }
    if (_sinceWheel.hasExpired(std::chrono::milliseconds(kEngineWatchTime).count())) _engineWatch.stop();
}

void PageZoom::_setPercent(int percent) {
    const bool changed = percent != _percent;
    _percent = percent;
    // At an end the bubble still says where the page is.
    _showBubble();
    if (!changed) return;
    _apply();
    emit percentChanged(_percent);
}

void PageZoom::_apply() {
    const double factor = _percent / 100.0;
    if (!qFuzzyCompare(_view->zoomFactor(), factor)) _view->setZoomFactor(factor);
}

void PageZoom::_showBubble() {
    _bubble->setText(QStringLiteral("%1%").arg(_percent));
    _bubble->adjustSize();
    // Top right, clear of the page's edge, as a browser shows it.
    _bubble->move(std::max(0, _view->width() - _bubble->width() - 16), 16);
    _bubble->raise();
    _bubble->show();
    const unsigned shown = ++_bubbleShown;
    Clock::instance().callLater(kBubbleTime, _bubble, [this, shown] {
        if (shown == _bubbleShown) _bubble->hide();
    });
}
