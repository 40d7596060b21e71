#pragma once
// The operations the program needs from the desktop's window manager, for its
// one main window. The Qt implementation drives a top-level QWidget; tests
// install a fake.

#include <QCoro/QCoroTask>
#include <QSize>
#include <functional>
#include <optional>

#include "base/replaceable.h"
#include "os/window_placement.h"

class QWidget;

struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    bool skipTaskbar = false;
};

class WindowManager {
public:
    using ReadyCallback = std::function<QCoro::Task<>()>;

    virtual ~WindowManager() = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    // Leaves full screen, un-maximises, restores a minimised window, applies the
    // options, then calls `callback` once the window can be shown.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options, ReadyCallback callback) = 0;
    virtual QCoro::Task<> setResizable(bool resizable) = 0;
    virtual QCoro::Task<> setMinimizable(bool minimizable) = 0;
    virtual QCoro::Task<> setMaximizable(bool maximizable) = 0;
    virtual QCoro::Task<> setOpacity(double opacity) = 0;
    virtual QCoro::Task<> setSize(QSize size) = 0;
    virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
    // Centres on the screen under the mouse pointer (else the primary one),
    // within its work area.
    virtual QCoro::Task<> center() = 0;
    virtual QCoro::Task<> focus() = 0;
    // Restores a minimised window, then shows it as the active window.
    virtual QCoro::Task<> show() = 0;
    // Where the window is now; none before it was first shown.
    virtual std::optional<WindowPlacement> placement() = 0;
    // Puts the window at a kept place, fitted to the screens there are now
    // (fitWindowGeometry), maximised when it was.
    virtual QCoro::Task<> setPlacement(WindowPlacement placement) = 0;

    // The top-level widget that views are put into; none before ensureInitialized.
    virtual QWidget* window() = 0;

    // The replacement in place (Replaceable<WindowManager>), else the real one.
    static WindowManager& instance();
};
