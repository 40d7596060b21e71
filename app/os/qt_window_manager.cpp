#include "os/qt_window_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QOpenGLWidget>
#include <QScreen>
#include <QWindow>
#include <stdexcept>

#include "os/leaving.h"

namespace {
// Closing the main window ends the program once the page has left (the user
// may stay on it); the window itself goes with the rest at the end, so
// nothing is left holding a deleted window.
class MainWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    }
};
}  // namespace

QWidget& QtWindowManager::_ensureWindow() {
    if (_window) return *_window;
    if (_created) throw std::logic_error("the main window is closed");
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("the window manager needs a GUI application");
    _window = new MainWindow();
    _created = true;
    _window->setWindowTitle(QCoreApplication::applicationName());
    // Its title follows the page; the role tells it from the program's
    // other windows (session managers and window rules read it).
    _window->setWindowRole(QStringLiteral("main"));
    // The ICO's own sizes, 16 to 256, each read from its own image, so that
    // the window manager picks the one a scaled screen needs instead of
    // shrinking one large image (a 512 px one would be decoded and sent for
    // every size). Set for the application, so the program's other windows
    // (sign-in pop-ups, progress) carry it too.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo.ico")));
    // Title-bar buttons are switched one by one later, so we name them all.
    _window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinMaxButtonsHint);
    // The web view draws through a texture: a window that is shown before it
    // comes is made again for it, under a new id, mapped anew. Told from the
    // start (a texture-drawn child that is never shown), the window is made
    // once, as it needs to be.
    (new QOpenGLWidget(_window))->hide();
    // Invisible until the launch reveal.
    _window->setWindowOpacity(0.0);
    return *_window;
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    _ensureWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options, ReadyCallback callback) {
    QWidget& window = _ensureWindow();
    window.setWindowState(Qt::WindowNoState);
    if (!options.size.isEmpty()) co_await setSize(options.size);
    if (options.center) co_await center();
    if (!options.minimumSize.isEmpty()) co_await setMinimumSize(options.minimumSize);
    _setWindowFlag(Qt::Tool, options.skipTaskbar);
    window.show();
    if (callback) co_await callback();
}

void QtWindowManager::_applySizeLimits() {
    QWidget& window = _ensureWindow();
    if (_resizable) {
        window.setMinimumSize(_minimumSize.isValid() ? _minimumSize : QSize(0, 0));
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        window.setFixedSize(window.size());
    }
}

QCoro::Task<> QtWindowManager::setResizable(bool resizable) {
    _resizable = resizable;
    _applySizeLimits();
    _setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !resizable);
    co_return;
}

QCoro::Task<> QtWindowManager::setMinimizable(bool minimizable) {
    _setWindowFlag(Qt::WindowMinimizeButtonHint, minimizable);
    co_return;
}

QCoro::Task<> QtWindowManager::setMaximizable(bool maximizable) {
    _setWindowFlag(Qt::WindowMaximizeButtonHint, maximizable);
    co_return;
}

void QtWindowManager::_setWindowFlag(Qt::WindowType flag, bool on) {
    QWidget& window = _ensureWindow();
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(flag, on);
    if (flags == window.windowFlags()) return;
    // QWidget::setWindowFlags hides a shown window; a live window is told directly.
    if (QWindow* handle = window.windowHandle()) {
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}

QCoro::Task<> QtWindowManager::setOpacity(double opacity) {
    _ensureWindow().setWindowOpacity(opacity);
    co_return;
}

QCoro::Task<> QtWindowManager::setSize(QSize size) {
    QWidget& window = _ensureWindow();
    if (_resizable) {
        window.resize(size);
    } else {
        window.setFixedSize(size);
    }
    co_return;
}

QCoro::Task<> QtWindowManager::setMinimumSize(QSize size) {
    _minimumSize = size;
    if (_resizable) _ensureWindow().setMinimumSize(size);
    co_return;
}

QCoro::Task<> QtWindowManager::center() {
    QWidget& window = _ensureWindow();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) co_return;
    const QRect area = screen->availableGeometry();
    // The frame (title bar and borders) counts once the window manager has drawn it.
    const QSize outer = window.isVisible() ? window.frameGeometry().size() : window.size();
    QPoint topLeft = area.center() - QPoint(outer.width() / 2, outer.height() / 2) + QPoint(1, 1);
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    window.move(topLeft);
}

std::optional<WindowPlacement> QtWindowManager::placement() {
    if (!_window || !_window->windowHandle()) return std::nullopt;
    // A maximised window reports the place it goes back to.
    return WindowPlacement{_window->normalGeometry(), _window->isMaximized()};
}

QCoro::Task<> QtWindowManager::setPlacement(WindowPlacement placement) {
    QWidget& window = _ensureWindow();
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) co_return;
    // The border is the window manager's, known once it has framed the window.
    const QRect fitted = fitWindowGeometry(placement.geometry, areas, primary->availableGeometry(),
                                           window.minimumSize(), windowFrame(window));
    if (window.isMaximized()) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    window.setGeometry(fitted);
    if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

namespace {
// Raises the window with the windows it owns (its dialogs, an export's
// progress) above it, and gives the focus to its dialog that waits for an
// answer, raised last: raised alone, the window would cover them, and the
// one on top could be one that the waiting dialog blocks.
void bringForward(QWidget& window) {
    window.raise();
    QWidget* const modal = QApplication::activeModalWidget();
    QWidget* waiting = nullptr;
    for (QWidget* owned : window.findChildren<QWidget*>()) {
        if (!owned->isWindow() || !owned->isVisible()) continue;
        if (owned == modal) waiting = owned;
        else owned->raise();
    }
    if (waiting) {
        waiting->raise();
        waiting->activateWindow();
    } else {
        window.activateWindow();
    }
}
}  // namespace

QCoro::Task<> QtWindowManager::focus() {
    bringForward(_ensureWindow());
    co_return;
}

QCoro::Task<> QtWindowManager::show() {
    // Never a new, empty window in place of the closed one.
    if (_created && !_window) co_return;
    QWidget& window = _ensureWindow();
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    bringForward(window);
    co_return;
}

// The real one; tests put a replacement in its place.
WindowManager& WindowManager::instance() {
    if (WindowManager* replacement = Replaceable<WindowManager>::replacement()) return *replacement;
    // Never destroyed: its window goes with the application object.
    static auto* real = new QtWindowManager();
    return *real;
}
