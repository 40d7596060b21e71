#pragma once
// Collects what the program logs while it is alive. The global logger is
// started once per process in a temporary folder if nobody started it yet.

#include <QString>
#include <vector>

#include "base/logger_helper.h"

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEvent>& events() const { return _events; }
    // The messages logged at one level, in order.
    std::vector<QString> messages(LogLevel level) const;
    void clear() { _events.clear(); }

private:
    std::vector<LogEvent> _events;
};
