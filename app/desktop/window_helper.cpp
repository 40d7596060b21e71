/*
 * Turns the small launch window into the full-size main window and remembers where the latter was.
 * The restored flag divides the two phases: init spawns the launch set-up, which backs off once
 * restoreWindow has set the flag, and keepPlacement and buildLaunchScreen go by it too.
 * restoreWindow sizes and places the window at opacity 0, then starts a timer-driven fade whose
 * last tick sets shown, which releases the actions held by whenShown. The placement is kept as
 * text in config.ini, so keptPlacement checks what it reads before restoreWindow and mainSize use
 * it.
 */
#include "desktop/window_helper.h"

#include <chrono>
#include <cmath>
#include <memory>

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "base/async.h"
#include "base/clock.h"
#include "core/config.h"
#include "desktop/launch_screen.h"
#include "os/window_manager.h"

using namespace std::chrono_literals;

namespace {
constexpr auto kRevealDelay = 500ms;
constexpr auto kFadeTick = 10ms;
// At 0.02 per 10 ms tick the fade from 0 to 1 takes about 50 steps, roughly half a second when
// setOpacity keeps up.
constexpr double kFadeStep = 0.02;
// config.ini: "x,y,width,height" of the normal window, and "true" when maximised.
const QString kGeometryKey = QStringLiteral("WindowGeometry");
const QString kMaximizedKey = QStringLiteral("WindowMaximized");

struct FadeIn {
    double value = 0.0;
    bool done = false;
};

// Takes the shared pointer by value, so the coroutine keeps the fade alive while suspended. The
// value grows only after the opacity was set, so a slow setOpacity stretches the fade.
QCoro::Task<> fadeStep(std::shared_ptr<FadeIn> fade) {
    co_await WindowManager::instance().setOpacity(fade->value);
    fade->value += kFadeStep;
}

// One tick of the periodic fade timer; the next tick is due whatever this one waits for.
void fadeTick(std::shared_ptr<FadeIn> fade) {
    if (fade->done) return;
    if (fade->value >= 1.0 || std::isnan(fade->value)) {
        fade->done = true;
        // The lambda is a temporary, gone while its coroutine may still be suspended, so it must
        // capture nothing. shown is set last, once the window is opaque and has asked for the
        // focus.
        Async::spawn([]() -> QCoro::Task<> {
            co_await WindowManager::instance().setOpacity(1.0);
            co_await WindowManager::instance().focus();
            WindowHelper::mainWindow().shown.setValue(true);
        }());
        return;
    }
    Clock::instance().callLater(kFadeTick, nullptr, [fade] { fadeTick(fade); });
    Async::spawn(fadeStep(fade));
}
}  // namespace

QCoro::Task<> WindowHelper::init() {
    WindowManager& manager = WindowManager::instance();
    co_await manager.ensureInitialized();
    const WindowOptions launch{kLaunchSize, true, kLaunchSize, false};
    Async::spawn(manager.waitUntilReadyToShow(launch, _onLaunchWindowReady));
}

// Meant for a slow first load: once the main window has taken over (its
// geometry, its fade from 0), locking or revealing it would fight the fade.
QCoro::Task<> WindowHelper::_onLaunchWindowReady() {
    WindowManager& manager = WindowManager::instance();
    if (_state().restored) co_return;
    co_await manager.setResizable(false);
    co_await manager.setMinimizable(false);
    co_await manager.setMaximizable(false);
    co_await Clock::instance().sleep(kRevealDelay, nullptr);
    // restoreWindow may have run during the sleep, so the flag is read again.
    if (_state().restored) co_return;
    co_await manager.setOpacity(1.0);
    co_await manager.focus();
}

// Looks for a replacement on each call, so a test's state takes effect without touching the real
// one.
WindowHelper::State& WindowHelper::_state() {
    static State real;
    State* replacement = Replaceable<State>::replacement();
    return replacement ? *replacement : real;
}

QCoro::Task<> WindowHelper::restoreWindow() {
    if (_state().restored) co_return;
    // Set before the first co_await: a second call made while this one is suspended returns at
    // once.
    _state().restored = true;
    WindowManager& manager = WindowManager::instance();
    co_await manager.setResizable(true);
    co_await manager.setMinimizable(true);
    co_await manager.setMaximizable(true);
    // Transparent from here on, so the resize and the move are not seen.
    co_await manager.setOpacity(0.0);
    co_await manager.setSize(kMainSize);
    co_await manager.setMinimumSize(kMainSize);
    if (const auto kept = keptPlacement()) co_await manager.setPlacement(*kept);
    else co_await manager.center();
    _startFadeIn();
}

void WindowHelper::_startFadeIn() {
    auto fade = std::make_shared<FadeIn>();
    Clock::instance().callLater(kFadeTick, nullptr, [fade] { fadeTick(fade); });
}

void WindowHelper::keepPlacement() {
    if (!restored()) return;
    const auto placement = WindowManager::instance().placement();
    // Without a usable rectangle the values stored earlier stay as they are.
    if (!placement || !placement->geometry.isValid()) return;
    const QRect& r = placement->geometry;
    Config::setIniConfig(kGeometryKey,
                         QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    Config::setIniConfig(kMaximizedKey, placement->maximized ? QStringLiteral("true") : QStringLiteral("false"),
                         true);
}

std::optional<WindowPlacement> WindowHelper::keptPlacement() {
    const QStringList parts = Config::getIniConfig(kGeometryKey).split(u',');
    if (parts.size() != 4) return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Spaces around a number are accepted, and so are negative positions, as on a screen left
        // of the primary one. The widening to 64 bits below keeps qAbs defined for the smallest
        // int.
        numbers[i] = parts[i].trimmed().toInt(&ok);
        // No screen is this far out; a larger value would overflow the
        // rectangle's edges.
        if (!ok || qAbs(qint64(numbers[i])) > 1'000'000) return std::nullopt;
    }
    const QRect geometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    // A width or height of zero or less is refused: "10,10,0,850" gives no placement.
    if (geometry.isEmpty()) return std::nullopt;
    return WindowPlacement{geometry, Config::getIniConfig(kMaximizedKey) == u"true"};
}

QSize WindowHelper::mainSize() {
    const auto kept = keptPlacement();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!kept || !primary) return kMainSize;
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    // The border is the window manager's, known once it has framed the launch window.
    const QWidget* window = WindowManager::instance().window();
    const QMargins frame = window ? windowFrame(*window) : QMargins();
    const QRect fitted = fitWindowGeometry(kept->geometry, areas, primary->availableGeometry(), kMainSize, frame);
    if (!kept->maximized) return fitted.size();
    QScreen* screen = QGuiApplication::screenAt(fitted.center());
    // The available area has to hold the frame as well: 1920x1040 with margins of 1 left, right
    // and bottom and 31 on top leaves 1918x1008.
    return (screen ? screen : primary)->availableGeometry().marginsRemoved(frame).size();
}

MainWindowState& WindowHelper::mainWindow() {
    // Never destroyed: those who follow it may outlive anything that could own it.
    static auto* state = new MainWindowState();
    return *state;
}

void WindowHelper::whenShown(QObject* context, std::function<void()> action) {
    if (mainWindow().shown.value()) {
        action();
        return;
    }
    // The handler needs its own connection to disconnect it, but connect returns that only after
    // the lambda is built; the shared pointer bridges the gap.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&mainWindow(), &MainWindowState::shownChanged, context,
                             [once, action = std::move(action)](bool shown) {
                                 if (!shown) return;
                                 // Disconnected before the action runs, so a later change of shown
                                 // cannot run it twice.
                                 QObject::disconnect(*once);
                                 action();
                             });
}

void WindowHelper::showWindow() { Async::spawn(WindowManager::instance().show()); }

QString WindowHelper::launchImagePath() {
    const QString language =
        Config::appLanguageCode() == u"zh" ? QStringLiteral("zh") : QStringLiteral("en");
    return QStringLiteral(":/assets/images/launch/%1.jpg").arg(language);
}

QWidget* WindowHelper::buildLaunchScreen(QBindable<double> progress) {
    // Only the splash follows progress; the spinner ignores it.
    if (!_state().restored) return new SplashView(launchImagePath(), progress);
    return new SpinnerLayer();
}
