#pragma once
// When to try the first page again while the service cannot be reached: 5,
// 10 and 30 seconds after the first failures, then every 60 seconds, and at
// once when asked (the Retry button, the network coming back). Timed through
// the Clock, so tests move time by hand.

#include <QObject>
#include <array>
#include <chrono>
#include <functional>

class RetrySchedule : public QObject {
public:
    static constexpr std::array<std::chrono::seconds, 4> delays{std::chrono::seconds(5), std::chrono::seconds(10),
                                                                std::chrono::seconds(30), std::chrono::seconds(60)};

    explicit RetrySchedule(std::function<void()> retry, QObject* parent = nullptr);

    // An attempt failed: the next one is timed, each wait longer than the
    // last up to the longest. Returns the wait.
    std::chrono::seconds failed();
    // Tries at once and starts the waits over; a timed attempt is dropped.
    void retryNow();
    // The page loaded: nothing more is tried.
    void stop();
    bool waiting() const { return _waiting; }

private:
    void _attempt();

    std::function<void()> _retry;
    std::size_t _failures = 0;
    // Each timed attempt carries the round it was timed in; a later round drops it.
    quint64 _round = 0;
    bool _waiting = false;
};
