#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace {
ProcessExit::Handler& handler() {
    static ProcessExit::Handler h;
    return h;
}
}  // namespace

void ProcessExit::exit(int code) {
    if (handler()) {
        handler()(code);
        return;
    }
    // What was printed still reaches the console; nothing else runs.
    std::fflush(nullptr);
    std::_Exit(code);
}

void ProcessExit::setHandler(Handler handler_) { handler() = std::move(handler_); }
