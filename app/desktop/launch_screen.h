#pragma once
// The launch screen's two faces: the splash image with a thin loading bar
// along its top edge, and the small spinner shown on later reloads.

#include <QImage>
#include <QElapsedTimer>
#include <QProperty>
#include <QWidget>

inline const QColor kLoadingColor{0xFF, 0x98, 0x00};

// Fills the widget with the image (cropping what overflows, keeping the
// aspect ratio) and lays a LoadingBar along the top edge. The image is read
// at the first paint, in the size the screen needs: `imagePath` at 100 %, its
// "@2x" file on a scaled screen.
class SplashView : public QWidget {
public:
    SplashView(const QString& imagePath, QBindable<double> progress, QWidget* parent = nullptr);

    // "name.jpg" on a screen of ratio 1 or less, "name@2x.jpg" above.
    static QString imageAtRatio(const QString& imagePath, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString _imagePath;
    QImage _image;
    qreal _imageRatio = 0.0;  // the ratio _image was read for; 0 before the first paint
    QWidget* _bar;
};

// A 4-pixel bar with rounded ends on a transparent track; only it repaints
// when the progress changes, for as long as it exists.
class LoadingBar : public QWidget {
public:
    static constexpr int kHeight = 4;
    LoadingBar(QBindable<double> progress, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _value;
    QPropertyNotifier _following;
};

// A layer as large as the window with a LoadingSpinner in its centre. Only
// the spinner takes the mouse; everywhere else clicks and the wheel reach the
// page below.
class SpinnerLayer : public QWidget {
    Q_OBJECT

public:
    explicit SpinnerLayer(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* _spinner;
};

// An indeterminate circular indicator, 50 by 50, that turns while visible.
// The next frame is asked for only once the last one is on screen, after a
// pause: in a window that holds the web view every frame is composed in full,
// which without a GPU can cost more than a frame's time, and a spinner that
// kept the event loop busy would hold up the very load it stands for.
class LoadingSpinner : public QWidget {
public:
    static constexpr int kSize = 50;
    static constexpr int kFrameGapMs = 40;
    explicit LoadingSpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    void _scheduleFrame();

    int _timer = 0;
    int _angle = 0;
    QElapsedTimer _turning;
};
