#pragma once
// Ends the program with an exit code. While the event loop runs, the loop is
// left and main closes the windows, the engine and the stores in order, so
// that what they keep in memory reaches the disk; whatever happens, the
// process ends at most kHardBound after the call. Tests put a handler in
// place (Replaceable<ProcessExit::Handler, ProcessExit>) so that they keep
// running.

#include <chrono>
#include <functional>

#include "base/replaceable.h"

class ProcessExit {
public:
    using Handler = std::function<void(int code)>;

    static constexpr std::chrono::milliseconds kHardBound{2000};

    static void exit(int code);
    // Ends the process with `code` kHardBound from now unless it has ended by
    // then. Only the first call counts.
    static void armDeadline(int code);
    // True once the program has begun to end.
    static bool exiting();
};
