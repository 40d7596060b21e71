#include "base/clock.h"

#include <QTimer>

namespace {
struct SleepAwaiter {
    Clock& clock;
    std::chrono::milliseconds delay;
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock.callLater(delay, context, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

void Clock::callLater(std::chrono::milliseconds delay, QObject* context,
                      std::function<void()> callback) {
    // Precise: a coarse timer may fire up to 5% early, and the 8 s report
    // delay is promised as a lower bound.
    if (context) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(callback));
    } else {
        QTimer::singleShot(delay, Qt::PreciseTimer, std::move(callback));
    }
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay, QObject* context) {
    co_await SleepAwaiter{*this, delay, context};
}

Clock& Clock::instance() {
    static Clock real;
    Clock* replacement = Replaceable<Clock>::replacement();
    return replacement ? *replacement : real;
}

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
