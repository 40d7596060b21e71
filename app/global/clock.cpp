#include "global/clock.h"

#include <QTimer>

namespace {
Clock*& current() {
    static Clock* clock = nullptr;
    return clock;
}

struct SleepAwaiter {
    Clock& clock;
    std::chrono::milliseconds delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock.callLater(delay, nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

void Clock::callLater(std::chrono::milliseconds delay, QObject* context,
                      std::function<void()> callback) {
    if (context) {
        QTimer::singleShot(delay, context, std::move(callback));
    } else {
        QTimer::singleShot(delay, std::move(callback));
    }
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    co_await SleepAwaiter{*this, delay};
}

Clock& Clock::instance() {
    static Clock real;
    return current() ? *current() : real;
}

void Clock::setInstance(Clock* clock) { current() = clock; }

ManualClock::ManualClock(QDateTime start) : _now(std::move(start)) {}

void ManualClock::callLater(std::chrono::milliseconds delay, QObject* context,
                            std::function<void()> callback) {
    _timers.emplace(_now.addMSecs(delay.count()),
                    Timer{QPointer<QObject>(context), context != nullptr, std::move(callback)});
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const QDateTime target = _now.addMSecs(by.count());
    while (!_timers.empty() && _timers.begin()->first <= target) {
        auto node = _timers.extract(_timers.begin());
        _now = node.key();
        Timer& timer = node.mapped();
        if (!timer.hasContext || timer.context) timer.callback();
    }
    _now = target;
}
