#pragma once
// Ends the process at once with an exit code, without shutdown steps. Tests
// replace the handler so that they keep running.

#include <functional>

class ProcessExit {
public:
    using Handler = std::function<void(int code)>;

    static void exit(int code);
    // nullptr restores the real exit.
    static void setHandler(Handler handler);
};
