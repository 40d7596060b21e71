#pragma once
// Where the main window was left, and how a kept place is fitted to the
// screens there are now.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

struct WindowPlacement {
    QRect geometry;  // the normal (not maximised) inner area, in logical pixels on the desktop
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// The kept inner area as it may come back: unchanged while its centre is on
// one of `screenAreas` and it fits that screen; otherwise on the primary
// screen, centred and no larger than it, though never below `minimumSize`
// (then its top left stays reachable). `frame` is the window manager's
// border around the inner area.
QRect fitWindowGeometry(const QRect& kept, const QList<QRect>& screenAreas, const QRect& primaryArea,
                        QSize minimumSize, QMargins frame = {});

// The window manager's border around a shown window's inner area; none
// while the window is not shown.
QMargins windowFrame(const QWidget& window);
