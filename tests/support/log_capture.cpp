/*
 * Collects the global logger's events through its event sink, which the destructor removes because
 * the sink holds a pointer to this object.
 */
#include "support/log_capture.h"

#include <QTemporaryDir>

LogCapture::LogCapture() {
    if (!logger.initialised()) {
        // Static, so the folder outlives this capture and the logger can go on using it.
        static QTemporaryDir dir;
        logger.init(dir.filePath(QStringLiteral("logs")));
    }
    logger.setEventSink([this](const LogEvent& event) { _events.push_back(event); });
}

LogCapture::~LogCapture() { logger.setEventSink(nullptr); }

std::vector<QString> LogCapture::messages(LogLevel level) const {
    std::vector<QString> result;
    for (const LogEvent& event : _events)
        if (event.level == level) result.push_back(event.message);
    return result;
}
