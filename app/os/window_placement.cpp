/*
 * Fits a kept window by its outer rectangle, border included, and returns the inner area again.
 * The border comes from windowFrame().
 */
#include "os/window_placement.h"

#include <QWidget>
#include <algorithm>

QRect fitWindowGeometry(const QRect& kept, const QList<QRect>& screenAreas, const QRect& primaryArea,
                        QSize minimumSize, QMargins frame) {
    const QRect outer = kept.marginsAdded(frame);
    for (const QRect& area : screenAreas) {
        if (!area.contains(outer.center())) continue;
        // Too large for its own screen: leave the loop and refit on the primary one.
        if (outer.width() > area.width() || outer.height() > area.height()) break;
        // A title bar above the screen could not be taken hold of again.
        return outer.top() < area.top() ? kept.translated(0, area.top() - outer.top()) : kept;
    }
    const QSize room = primaryArea.marginsRemoved(frame).size();
    // The minimum is applied last, so it wins over the room available.
    const QSize size = kept.size().boundedTo(room).expandedTo(minimumSize);
    QRect fitted(QPoint(), size.grownBy(frame));
    fitted.moveCenter(primaryArea.center());
    // Centring 1000 pixels on a screen 800 wide starting at 0 gives left -100; this moves it back
    // to 0.
    fitted.moveLeft(std::max(fitted.left(), primaryArea.left()));
    fitted.moveTop(std::max(fitted.top(), primaryArea.top()));
    return fitted.marginsRemoved(frame);
}

QMargins windowFrame(const QWidget& window) {
    if (!window.isVisible()) return {};
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}
