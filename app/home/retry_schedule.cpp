#include "home/retry_schedule.h"

#include <algorithm>

#include "base/clock.h"

RetrySchedule::RetrySchedule(std::function<void()> retry, QObject* parent)
    : QObject(parent), _retry(std::move(retry)) {}

std::chrono::seconds RetrySchedule::failed() {
    const std::chrono::seconds wait = delays[std::min(_failures, delays.size() - 1)];
    ++_failures;
    const quint64 round = ++_round;
    _waiting = true;
    Clock::instance().callLater(wait, this, [this, round] {
        if (round == _round) _attempt();
    });
    return wait;
}

void RetrySchedule::retryNow() {
    _failures = 0;
    _attempt();
}

void RetrySchedule::stop() {
    ++_round;
    _failures = 0;
    _waiting = false;
}

void RetrySchedule::_attempt() {
    ++_round;
    _waiting = false;
    _retry();
}
