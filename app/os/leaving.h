#pragma once
// Ending the program lets the page leave first, as a browser tab's does: its
// beforeunload may keep the user on it ("Leave page?"), its unload handlers
// run and what they send gets out. The window's close, the tray's Quit and
// Clear cache, and the quit signals end the program through here; the main
// view puts its page's leave in place.

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

class Leaving {
public:
    enum class Ask {
        user,    // someone is there to answer the page's question
        nobody,  // a signal or the session's end: nobody may be waited for
    };
    // Answers false when the user chose to stay on the page.
    using Step = std::function<QCoro::Task<bool>(Ask ask)>;
    // How long a leave may hold an end that nobody waits at (the page's own
    // bound, in the engine).
    static constexpr std::chrono::milliseconds kBound{2000};

    // None: nothing to leave. `stopAsking` ends a question the step has
    // open, as nobody is there to answer any more. Answers an id for clearStep.
    static int setStep(Step step, std::function<void()> stopAsking = {});
    // Takes the step away, if it is still the one `id` put in place.
    static void clearStep(int id);

    // Lets the page leave; false when the user stays. Without a step it
    // answers true at once.
    static QCoro::Task<bool> leave(Ask ask);
    // Lets the page leave, then ends the program with `code` (ProcessExit).
    // Nothing ends when the user stays (`onStay` runs then). While a leave
    // is under way a later request with a user is dropped; one without a
    // user answers the page's open question as "leave" and lets that leave
    // end the program, within the page's bound.
    static void exitAfterLeaving(int code, Ask ask, std::function<void()> onStay = {});
    static bool leaving();
};
