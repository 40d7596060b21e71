#pragma once
// A display of its own under a real window manager (JWM, with its frames and
// panel), for what only a window manager does: maximise, full screen. The
// test's own tools (xdotool, xprop, wmctrl) work on it while it lives; the
// program is started there with DISPLAY = name().

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "support/scoped_env.h"
#include "support/x_desktop.h"
#include "support/xvfb_display.h"

class ManagedDesktop {
public:
    // Throws when the display or the window manager does not come up.
    ManagedDesktop(int width, int height);
    ~ManagedDesktop();

    QString name() const { return _display.name(); }

    // The window's inner area on the screen, as the X server has it (inside
    // the window manager's frame).
    static QRect innerArea(XDesktop::Window window);
    // The window's _NET_WM_STATE, such as "_NET_WM_STATE_FULLSCREEN".
    static QStringList states(XDesktop::Window window);
    static bool isMaximized(XDesktop::Window window);
    // What the window manager does for the title bar's maximise button.
    static void maximize(XDesktop::Window window, bool on);
    // The same size at nearly the same place: a window manager with a frame
    // may put the window a pixel off where it was asked to.
    static bool nearly(const QRect& a, const QRect& b);
    static std::string text(const QRect& r);

private:
    XvfbDisplay _display;
    ScopedEnv _onDisplay;
    QTemporaryDir _home;
    QProcess _windowManager;
};
