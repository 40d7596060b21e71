/*
 * Draws the splash image with its loading bar, and the spinner with the layer that centres it. The
 * bar repaints when the progress property notifies it. The spinner runs in a loop: a timer sets
 * the angle and asks for a repaint, the paint queues _scheduleFrame(), and that starts the next
 * timer. Showing the spinner starts the loop and hiding it breaks it.
 */
#include "desktop/launch_screen.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

SplashView::SplashView(const QString& imagePath, QBindable<double> progress, QWidget* parent)
    : QWidget(parent), _imagePath(imagePath), _bar(new LoadingBar(progress, this)) {}

QString SplashView::imageAtRatio(const QString& imagePath, qreal devicePixelRatio) {
    if (devicePixelRatio <= 1.0) return imagePath;
    const qsizetype dot = imagePath.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "a.b/splash" becomes "a.b/splash@2x".
    if (dot < 0 || dot < imagePath.lastIndexOf(u'/')) return imagePath + QStringLiteral("@2x");
    return QString(imagePath).insert(dot, QStringLiteral("@2x"));
}

void SplashView::paintEvent(QPaintEvent*) {
    // Reads the file again when the window moves to a screen of another ratio. The ratio is stored
    // first, so a failed read is not repeated at every paint.
    if (_imageRatio != devicePixelRatioF()) {
        _imageRatio = devicePixelRatioF();
        _image = QImage(imageAtRatio(_imagePath, _imageRatio));
    }
    QPainter painter(this);
    if (_image.isNull()) return;
    // A 1000x500 image in a 400x400 widget becomes 800x400 and starts at x = -200, cut equally on
    // both sides.
    const QSize scaled = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                       scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, _image);
}

void SplashView::resizeEvent(QResizeEvent*) {
    _bar->setGeometry(0, 0, width(), LoadingBar::kHeight);
}

LoadingBar::LoadingBar(QBindable<double> progress, QWidget* parent)
    : QWidget(parent), _value(progress.value()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The notifier must be kept in a member: destroying it ends the subscription.
    _following = progress.addNotifier([this, progress] {
        _value = progress.value();
        update();
    });
}

void LoadingBar::paintEvent(QPaintEvent*) {
    // NaN needs its own test, since clamp() would let it through and the length check below would
    // not stop it.
    const double value = std::isnan(_value) ? 0.0 : std::clamp(_value, 0.0, 1.0);
    const double length = value * width();
    if (length <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLoadingColor);
    painter.drawRoundedRect(QRectF(0, 0, length, height()), 4, 4);
}

SpinnerLayer::SpinnerLayer(QWidget* parent) : QWidget(parent), _spinner(new LoadingSpinner(this)) {}

void SpinnerLayer::resizeEvent(QResizeEvent*) {
    const QRect centre(QPoint((width() - LoadingSpinner::kSize) / 2, (height() - LoadingSpinner::kSize) / 2),
                       QSize(LoadingSpinner::kSize, LoadingSpinner::kSize));
    _spinner->setGeometry(centre);
    // Outside its mask a widget is not there for the mouse.
    setMask(QRegion(centre));
}

LoadingSpinner::LoadingSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(kSize, kSize); }

void LoadingSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 4.0;
    QPen pen(kLoadingColor, stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // The pen lies half on each side of its path, so the circle is drawn in by 2 to keep the whole
    // stroke inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc grows and shrinks while it turns, like a material spinner.
    const int phase = _angle % 360;
    // The span is 270 degrees at phase 0, 150 at 90 and 30 at 180, then grows back, so there is no
    // jump at 360.
    const int span = 30 + std::abs(180 - phase) * 240 / 180;
    // Qt counts sixteenths of a degree counter-clockwise; the minus sign makes the arc turn
    // clockwise.
    painter.drawArc(circle, -_angle * 16, span * 16);
    // Queued: it runs once this frame has been put on screen.
    QMetaObject::invokeMethod(this, &LoadingSpinner::_scheduleFrame, Qt::QueuedConnection);
}

void LoadingSpinner::showEvent(QShowEvent*) {
    _turning.start();
    _scheduleFrame();
}

void LoadingSpinner::hideEvent(QHideEvent*) {
    if (_timer) killTimer(_timer);
    _timer = 0;
}

void LoadingSpinner::_scheduleFrame() {
    // Keeps at most one timer going when extra paints queue extra calls, and stops a call still
    // queued after hiding.
    if (!_timer && isVisible()) _timer = startTimer(kFrameGapMs);
}

// The angle comes from the elapsed time, so a late frame catches up: 40 ms make 15 degrees.
void LoadingSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _timer) return;
    // startTimer() repeats, so it is ended here to fire once per frame.
    killTimer(_timer);
    _timer = 0;
    // The same speed at any frame rate: 375 degrees a second.
    _angle = int(_turning.elapsed() * 3 / 8 % 720);
    update();
}
