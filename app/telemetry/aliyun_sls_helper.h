#pragma once
// Start-up and error records to the remote log service (web tracking: one
// anonymous HTTPS POST per record). Sending is fire-and-forget and never fails
// the caller.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

class AliyunSLSHelper {
public:
    using Facts = std::vector<std::pair<QString, QString>>;

    // Collects the device facts once; Config must be initialised.
    AliyunSLSHelper();
    static AliyunSLSHelper& instance();

    void i(const QString& message);
    // Without a stack, the stack at this call is sent.
    void e(const QString& message, const QString& tag, std::optional<QString> stack = std::nullopt);

    // An error record of a process that is about to end: written to the data
    // folder at once (a request would not leave in time) and sent by the next
    // start's sendKept.
    void keepError(const QString& message, const QString& tag);
    // Sends the records kept by an earlier process, oldest first. A record goes
    // once the service took it, or refused it for good (a 4xx other than 408
    // and 429); on anything else (no answer, 5xx, 429, 408) it and the rest
    // stay for a later start.
    QCoro::Task<> sendKept();
    static QString keptFolder();
    // At most this many records wait; a newer one pushes out the oldest.
    static constexpr int kMaxKeptRecords = 20;
    // Whether a record the service answered with `status` is done with.
    static bool isDoneWith(int status);

    const QUrl& uri() const { return _uri; }
    const Facts& deviceFacts() const { return _deviceFacts; }

    // The JSON text that _send posts, made now or at the given time.
    QByteArray body(const QString& level, const QString& message, const QString& stack,
                    const std::optional<QString>& tag) const;
    QByteArray body(const QString& level, const QString& message, const QString& stack,
                    const std::optional<QString>& tag, const QDateTime& time) const;
    // The current stack, one "#<n> <function> at <file>:<line>" line per frame
    // (raw frames when no child could name them).
    static QString currentStackTrace();
    // The lines of the program's own code, without this module's frames; the
    // raw frames of the program's own image when none of them is named.
    static QString selectStackLines(const QString& stack);
    // How the program's own source files appear in stack lines.
    static QString sourcePrefix();
    // "2024-01-31 14:25:30.123" in local time (the clock has no microseconds).
    static QString formatTime(const QDateTime& time);

private:
    void _send(const QString& level, const QString& message, std::optional<QString> stack,
               const std::optional<QString>& tag);
    static QString _sessionId();
    // The kept records, oldest first.
    static QFileInfoList _keptRecords();
    static void _dropOldestKept();

    QString _endpoint;
    QString _project;
    QString _logStore;
    QUrl _uri;
    Facts _deviceFacts;
};

// The module instance `sls`: the helper is made on first use.
class AliyunSLSInstance {
public:
    void i(const QString& message) const { AliyunSLSHelper::instance().i(message); }
    void e(const QString& message, const QString& tag, std::optional<QString> stack = std::nullopt) const {
        AliyunSLSHelper::instance().e(message, tag, std::move(stack));
    }
};

inline constexpr AliyunSLSInstance sls;
