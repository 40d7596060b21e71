#include "os/leaving.h"

#include "base/async.h"
#include "base/clock.h"
#include "os/process_exit.h"

namespace {
struct State {
    Leaving::Step step;
    std::function<void()> stopAsking;
    int stepId = 0;
    bool leaving = false;
    // A request without a user came while the leave was under way.
    std::optional<int> exitWithoutUser;
};

State& state() {
    static State value;
    return value;
}

QCoro::Task<> leaveThenExit(int code, Leaving::Ask ask, std::function<void()> onStay) {
    const bool left = co_await Leaving::leave(ask);
    if (const auto signalled = std::exchange(state().exitWithoutUser, std::nullopt)) {
        ProcessExit::exit(*signalled);
    } else if (left) {
        ProcessExit::exit(code);
    } else if (onStay) {
        onStay();
    }
}
}  // namespace

int Leaving::setStep(Step step, std::function<void()> stopAsking) {
    state().step = std::move(step);
    state().stopAsking = std::move(stopAsking);
    return ++state().stepId;
}

void Leaving::clearStep(int id) {
    if (state().stepId != id) return;
    state().step = nullptr;
    state().stopAsking = nullptr;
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

void Leaving::exitAfterLeaving(int code, Ask ask, std::function<void()> onStay) {
    if (ProcessExit::exiting()) return;
    if (state().leaving) {
        if (ask == Ask::user || state().exitWithoutUser) return;
        // The page may be waiting for the user's answer: it is "leave" now,
        // and the page's saves still get their time. Should the leave not
        // end by itself, the program ends all the same.
        state().exitWithoutUser = code;
        if (const auto stop = state().stopAsking) stop();
        Clock::instance().callLater(2 * kBound, nullptr, [code] { ProcessExit::exit(code); });
        return;
    }
    Async::spawn(leaveThenExit(code, ask, std::move(onStay)));
}
