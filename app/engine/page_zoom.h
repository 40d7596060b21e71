#pragma once
// The page zoom of a browser view: Ctrl+= (Ctrl++), Ctrl+-, Ctrl+0 and Ctrl
// with the wheel, in a browser's steps from 25 % to 500 %, with a bubble that
// shows the new level for a moment. The page comes first: the engine hands
// back the keys the page left unhandled, and zooms by itself on a Ctrl+wheel
// turn the page left unhandled, which is then brought to the next step.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

class QKeyEvent;
class QLabel;
class QWebEngineView;
class QWheelEvent;

namespace ZoomLevels {
inline constexpr std::array<int, 17> kSteps{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};
// The next step above or below a level, which need not be a step itself; the
// ends stay where they are.
int zoomedIn(int percent);
int zoomedOut(int percent);
// A kept level as read back: a whole percent from 25 to 500, else 100.
int fromText(const QString& text);
}  // namespace ZoomLevels

class PageZoom : public QObject {
    Q_OBJECT
public:
    PageZoom(QWebEngineView* view, int percent);

    int percent() const { return _percent; }
    void zoomIn() { _setPercent(ZoomLevels::zoomedIn(_percent)); }
    void zoomOut() { _setPercent(ZoomLevels::zoomedOut(_percent)); }
    void reset() { _setPercent(100); }

    // A key the page did not handle; true when it zoomed.
    bool handleKey(const QKeyEvent& event);
    // A wheel turn on its way to the page: with Ctrl, the engine's own zoom
    // that may follow is watched for.
    void noticeWheel(const QWheelEvent& event);

    QLabel* bubble() const { return _bubble; }

signals:
    // The user changed the level.
    void percentChanged(int percent);

private:
    void _setPercent(int percent);
    void _apply();
    void _showBubble();
    void _followEngineZoom();

    QWebEngineView* _view;
    QLabel* _bubble;
    int _percent;
    unsigned _bubbleShown = 0;  // which showing the hide timer belongs to
    QTimer _engineWatch;        // runs while the page may still answer a Ctrl+wheel turn
    QElapsedTimer _sinceWheel;
};
