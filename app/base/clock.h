#pragma once
// Time as the program sees it. Everything that waits seconds or reads the wall
// clock goes through Clock::instance(), so tests put a ManualClock in place
// (Replaceable<Clock>) and move time forward without sleeping.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>

#include "base/replaceable.h"

class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const;
    // Calls `callback` once after `delay`, unless `context` is gone by then.
    virtual void callLater(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> callback);

    // Resumes the awaiting coroutine after `delay`, unless `context` is gone
    // by then: a coroutine of an object never resumes after the object.
    QCoro::Task<> sleep(std::chrono::milliseconds delay, QObject* context);

    // The replacement in place, else the real clock.
    static Clock& instance();
};

// A clock that stands still until the test moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTime());

    QDateTime now() const override { return _now; }
    void callLater(std::chrono::milliseconds delay, QObject* context,
                   std::function<void()> callback) override;

    // Moves time forward, running every callback that falls due, in order.
    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime& now) { _now = now; }
    std::size_t pending() const { return _timers.size(); }

private:
    struct Timer {
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
    };
    QDateTime _now;
    std::multimap<QDateTime, Timer> _timers;
};

// Installs a ManualClock for the life of a scope.
class ScopedManualClock : public ManualClock {
public:
    explicit ScopedManualClock(QDateTime start = QDateTime::currentDateTime())
        : ManualClock(std::move(start)) {}

private:
    Replaceable<Clock>::Scoped _inPlace{*this};
};
