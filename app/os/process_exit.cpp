#include "os/process_exit.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
std::atomic_bool& deadlineArmed() {
    static std::atomic_bool armed{false};
    return armed;
}

[[noreturn]] void endNow(int code) {
    // What was printed still reaches the console; nothing else runs.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool eventLoopRunning() {
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread() && QThread::currentThread()->loopLevel() > 0;
}
}  // namespace

void ProcessExit::exit(int code) {
    if (Handler* handler = Replaceable<Handler, ProcessExit>::replacement(); handler && *handler) {
        (*handler)(code);
        return;
    }
    // Once the program is ending, a second request changes nothing.
    if (exiting()) return;
    if (!eventLoopRunning()) endNow(code);
    armDeadline(code);
    QCoreApplication::exit(code);
}

void ProcessExit::armDeadline(int code) {
    if (deadlineArmed().exchange(true)) return;
    // A thread of its own: the closing steps run on the main thread and may hang there.
    std::thread([code] {
        std::this_thread::sleep_for(kHardBound);
        endNow(code);
    }).detach();
}

bool ProcessExit::exiting() { return deadlineArmed(); }
