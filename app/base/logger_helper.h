#pragma once
// The local log: one file a day in the log folder plus the console. By default
// the filter admits no event, so the calls have no visible effect; the file is
// still created and held open for appending. With diagnostics switched on
// (--verbose or "Diagnostics = true" in config.ini) every level is written to
// both, with secrets masked.

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class LogLevel { debug, info, warning, error };

struct LogEvent {
    LogLevel level;
    QString message;
    QDateTime time;
    std::optional<QString> error;
};

class LogFilter {
public:
    explicit LogFilter(const bool* diagnostics = nullptr) : _diagnostics(diagnostics) {}
    bool shouldLog(const LogEvent&) const { return _diagnostics && *_diagnostics; }

private:
    const bool* _diagnostics;
};

class LogPrinter {
public:
    explicit LogPrinter(const QSet<QString>* secrets = nullptr) : _secrets(secrets) {}
    // One line per line of the message and the error, secrets masked.
    QStringList log(const LogEvent& event) const;

private:
    const QSet<QString>* _secrets;
};

// Appends to the day's file up to kMaxFileBytes; the line that reaches the
// limit is replaced by one saying so, and nothing more is written to it.
class LogOutput {
public:
    static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

    explicit LogOutput(const QString& path, qint64 maxBytes = kMaxFileBytes);
    void output(const QStringList& lines);
    bool full() const { return _full; }

private:
    QFile _file;
    qint64 _maxBytes;
    bool _full = false;
};

class LoggerHelper {
public:
    // A day's file older than this many days is removed when the logger starts.
    static constexpr int kKeepDays = 7;
    // Events made before init are held (up to this many) in case diagnostics
    // turn out to be on once init runs.
    static constexpr std::size_t kMaxEarlyEvents = 500;

    LoggerHelper();
    ~LoggerHelper();
    // Creates the folder and the day's file and removes days past kKeepDays;
    // throws when the folder or the file cannot be made. A second call opens
    // the file of the given folder anew.
    void init(const QString& logDir);
    void d(const QString& message);
    void i(const QString& message);
    void w(const QString& message);
    void e(const QString& message, std::optional<QString> error = std::nullopt);

    // Every level to the day's file and the console, from here on (and the
    // events held since the start, once init runs).
    void setDiagnostics(bool on);
    bool diagnostics() const { return _diagnostics; }
    // A value that is never written as it is (a token, a key): replaced by "***".
    void addSecret(const QString& value);
    // Masks what looks like a secret: authorization and cookie headers, bearer
    // tokens, token and key members of JSON texts and addresses, and the given
    // values.
    static QString redact(QString text, const QSet<QString>& secrets = {});
    // `text` as the log writes it: with the values added so far masked too.
    QString masked(const QString& text) const { return redact(text, _secrets); }

    bool initialised() const { return _file != nullptr; }
    QString logDir() const { return _logDir; }
    QString filePath() const { return _path; }
    // "2024-12-6.log": no leading zeros.
    static QString fileNameFor(const QDate& date);
    // The date of a day's file by its name; none for any other name.
    static std::optional<QDate> dateOfFileName(const QString& name);
    // Removes the day's files in `logDir` that are kKeepDays or more days
    // older than `today`; other files stay.
    static void removeOldFiles(const QString& logDir, const QDate& today);

    // Sees every event before the filter (tests read what was logged).
    void setEventSink(std::function<void(const LogEvent&)> sink) { _sink = std::move(sink); }

private:
    struct Logger;
    void _log(LogLevel level, const QString& message, std::optional<QString> error, bool toFile);

    // The day's file and the console; none before init.
    std::unique_ptr<Logger> _file;
    QString _logDir;
    QString _path;
    bool _diagnostics = false;
    QSet<QString> _secrets;
    // Made before the first init: {event, to the file}.
    std::vector<std::pair<LogEvent, bool>> _early;
    bool _earlyDropped = false;
    std::function<void(const LogEvent&)> _sink;
};

extern LoggerHelper logger;

// An address as a log line names it: without its query, fragment and user
// information, which may carry keys.
inline QString loggedAddress(const QUrl& url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}
