#pragma once
// Records process exits instead of ending the test process, for its lifetime.

#include <vector>

#include "os/process_exit.h"

class ProcessExitRecorder {
public:
    ProcessExitRecorder() = default;
    ProcessExitRecorder(const ProcessExitRecorder&) = delete;
    ProcessExitRecorder& operator=(const ProcessExitRecorder&) = delete;

    std::vector<int> codes;

private:
    Replaceable<ProcessExit::Handler, ProcessExit>::ScopedValue _handler{[this](int code) { codes.push_back(code); }};
};
