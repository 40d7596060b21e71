#pragma once
// Lets the Qt event loop run for a while (answers arrive, files get written).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>

// Runs what is already queued (deferred deliveries, zero-delay timers).
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

inline void runEventLoopFor(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}
