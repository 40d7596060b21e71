#include "os/leaving.h"

#include "base/async.h"
#include "os/process_exit.h"

namespace {
struct State {
    Leaving::Step step;
    int stepId = 0;
    bool leaving = false;
};

State& state() {
    static State value;
    return value;
}

QCoro::Task<> leaveThenExit(int code, Leaving::Ask ask) {
    const bool left = co_await Leaving::leave(ask);
    if (left) ProcessExit::exit(code);
}
}  // namespace

int Leaving::setStep(Step step) {
    state().step = std::move(step);
    return ++state().stepId;
}

void Leaving::clearStep(int id) {
    if (state().stepId == id) state().step = nullptr;
}

bool Leaving::leaving() { return state().leaving; }

QCoro::Task<bool> Leaving::leave(Ask ask) {
    // A copy: the view that put it in place may go while the page leaves.
    const Step step = state().step;
    if (!step) co_return true;
    state().leaving = true;
    bool left = true;
    try {
        left = co_await step(ask);
    } catch (...) {
        // A page that cannot be asked does not hold the end.
        Async::reportUncaught(std::current_exception());
    }
    state().leaving = false;
    co_return left;
}

void Leaving::exitAfterLeaving(int code, Ask ask) {
    if (ProcessExit::exiting()) return;
    if (state().leaving) {
        // The page may be waiting for the user's answer.
        if (ask == Ask::nobody) ProcessExit::exit(code);
        return;
    }
    Async::spawn(leaveThenExit(code, ask));
}
