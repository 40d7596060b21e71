#pragma once
// Records process exits instead of ending the test process, for its lifetime.

#include <vector>

#include "platform/process_exit.h"

class ProcessExitRecorder {
public:
    ProcessExitRecorder() {
        ProcessExit::setHandler([this](int code) { codes.push_back(code); });
    }
    ~ProcessExitRecorder() { ProcessExit::setHandler(nullptr); }
    ProcessExitRecorder(const ProcessExitRecorder&) = delete;
    ProcessExitRecorder& operator=(const ProcessExitRecorder&) = delete;

    std::vector<int> codes;
};
