#include "engine/page_fullscreen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

PageFullscreen::PageFullscreen(QWebEngineView* view) : QObject(view), _view(view) {
    QWebEnginePage* page = view->page();
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(page, &QWebEnginePage::fullScreenRequested, this, &PageFullscreen::_onRequest);
}

// Only while full screen lasts: a shortcut, even a disabled one, takes its
// key from the window's dialogs.
void PageFullscreen::_hold(QPointer<QShortcut>& shortcut, bool hold, Qt::Key key,
                           void (PageFullscreen::*action)()) {
    if (!hold) {
        // Later: this may run inside the shortcut's own signal.
        if (shortcut) shortcut->deleteLater();
        shortcut = nullptr;
        return;
    }
    if (shortcut) return;
    shortcut = new QShortcut(QKeySequence(key), _view);
    connect(shortcut, &QShortcut::activated, this, action);
}

bool PageFullscreen::handleKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_F11) return false;
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    toggle();
    return true;
}

void PageFullscreen::toggle() {
    if (!_active) {
        _byKey = true;
        _enter();
        return;
    }
    _byKey = false;
    if (_pageAsked) _leavePage();
    else _leave();
}

void PageFullscreen::_onRequest(QWebEngineFullScreenRequest request) {
    request.accept();
    _pageAsked = request.toggleOn();
    _hold(_escape, _pageAsked, Qt::Key_Escape, &PageFullscreen::_leavePage);
    if (_pageAsked) _enter();
    // Full screen by F11 outlasts the page's own, as in a browser.
    else if (!_byKey) _leave();
}

void PageFullscreen::_leavePage() {
    // The page hears it (fullscreenchange) and its request to leave follows.
    _pageAsked = false;
    _hold(_escape, false, Qt::Key_Escape, &PageFullscreen::_leavePage);
    _view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    if (!_byKey) _leave();
}

void PageFullscreen::_enter() {
    if (_active) return;
    QWidget* window = _view->window();
    _stateBefore = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowActive);
    _geometryBefore = window->geometry();
    _active = true;
    // Maximised stays set underneath: the window manager brings it back,
    // and the window's normal place stays the one kept at the end.
    window->setWindowState(_stateBefore | Qt::WindowFullScreen);
    window->installEventFilter(this);
    _hold(_f11, true, Qt::Key_F11, &PageFullscreen::toggle);
}

void PageFullscreen::_leave() {
    if (!_active) return;
    _active = false;
    _byKey = false;
    QWidget* window = _view->window();
    window->removeEventFilter(this);
    _hold(_f11, false, Qt::Key_F11, &PageFullscreen::toggle);
    window->setWindowState(_stateBefore);
    if (!(_stateBefore & (Qt::WindowMaximized | Qt::WindowFullScreen))) window->setGeometry(_geometryBefore);
}

bool PageFullscreen::eventFilter(QObject* watched, QEvent* event) {
    // Left by the window manager's own means: the page leaves too.
    if (_active && event->type() == QEvent::WindowStateChange && watched == _view->window() &&
        !(_view->window()->windowState() & Qt::WindowFullScreen)) {
        _active = false;
        _byKey = false;
        _view->window()->removeEventFilter(this);
        _hold(_f11, false, Qt::Key_F11, &PageFullscreen::toggle);
        if (_pageAsked) {
            _pageAsked = false;
            _hold(_escape, false, Qt::Key_Escape, &PageFullscreen::_leavePage);
            _view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
        }
    }
    return QObject::eventFilter(watched, event);
}
