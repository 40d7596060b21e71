#pragma once
// Full screen for a browser view's window, as a browser gives it: the page's
// requestFullscreen() and exitFullscreen(), F11 for the whole page, and
// Escape to leave. The window comes back where and how it was, maximised
// included; its normal place is never the full screen's, so what is kept of
// it stays the window's own.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QShortcut>

class QKeyEvent;
class QWebEngineFullScreenRequest;
class QWebEngineView;

class PageFullscreen : public QObject {
    Q_OBJECT
public:
    explicit PageFullscreen(QWebEngineView* view);

    // F11, a key the page did not handle: true when taken.
    bool handleKey(const QKeyEvent& event);
    // The whole page, as F11 does; leaves either kind.
    void toggle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onRequest(QWebEngineFullScreenRequest request);
    // Ends the page's own full screen (Escape); the window follows unless F11 holds it.
    void _leavePage();
    void _hold(QPointer<QShortcut>& shortcut, bool hold, Qt::Key key, void (PageFullscreen::*action)());
    void _enter();
    void _leave();

    QWebEngineView* _view;
    // Escape leaves the page's full screen before the page sees it, as in a
    // browser: a page that takes every key cannot keep the user in.
    QPointer<QShortcut> _escape;
    // F11 leaves whichever widget of the window has the keyboard.
    QPointer<QShortcut> _f11;
    bool _active = false;
    // Whether F11 made it, and whether the page's own (element) full screen is on.
    bool _byKey = false;
    bool _pageAsked = false;
    Qt::WindowStates _stateBefore;
    QRect _geometryBefore;
};
