#pragma once
// The local log: one file a day in the log folder plus the console. The filter
// admits no event for now, so the calls have no visible effect; the file is
// still created and held open for appending.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

enum class LogLevel { debug, info, warning, error };

struct LogEvent {
    LogLevel level;
    QString message;
    QDateTime time;
    std::optional<QString> error;
};

class _LogFilter {
public:
    bool shouldLog(const LogEvent&) const { return false; }
};

class _LogPrinter {
public:
    QStringList log(const LogEvent& event) const;
};

class _LogOutput {
public:
    explicit _LogOutput(const QString& path);
    void output(const QStringList& lines);

private:
    QFile _file;
};

class LoggerHelper {
public:
    LoggerHelper();
    ~LoggerHelper();
    // Creates the folder and the day's file; throws when that fails.
    void init(const QString& logDir);
    void d(const QString& message);
    void i(const QString& message);
    void w(const QString& message);
    void e(const QString& message, std::optional<QString> error = std::nullopt);

    bool initialised() const { return _file != nullptr; }
    QString logDir() const { return _logDir; }
    QString filePath() const { return _path; }
    // "2024-12-6.log": no leading zeros.
    static QString fileNameFor(const QDate& date);

    // Sees every event before the filter (tests read what was logged).
    void setEventSink(std::function<void(const LogEvent&)> sink) { _sink = std::move(sink); }

private:
    struct Logger;
    void log(LogLevel level, const QString& message, std::optional<QString> error, bool toFile);

    std::unique_ptr<Logger> _file;
    std::unique_ptr<Logger> _console;
    QString _logDir;
    QString _path;
    std::function<void(const LogEvent&)> _sink;
};

extern LoggerHelper logger;
