#include "foundation/logger_helper.h"

#include <QDir>
#include <QTextStream>
#include <stdexcept>

#include "foundation/clock.h"

LoggerHelper logger;

namespace {
const char* levelTag(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "D";
        case LogLevel::info: return "I";
        case LogLevel::warning: return "W";
        case LogLevel::error: return "E";
    }
    return "?";
}
}  // namespace

QStringList _LogPrinter::log(const LogEvent& event) const {
    QString line = QStringLiteral("%1 [%2] %3")
                       .arg(event.time.toString(Qt::ISODateWithMs), QLatin1String(levelTag(event.level)),
                            event.message);
    if (event.error) line += QStringLiteral(" | ") + *event.error;
    return {line};
}

_LogOutput::_LogOutput(const QString& path) : _file(path) {
    _file.open(QIODevice::WriteOnly | QIODevice::Append);  // a failure here is not reported
}

void _LogOutput::output(const QStringList& lines) {
    if (!_file.isOpen()) return;
    for (const QString& line : lines) _file.write(line.toUtf8() + '\n');
    _file.flush();
}

struct LoggerHelper::Logger {
    _LogFilter filter;
    _LogPrinter printer;
    std::unique_ptr<_LogOutput> file;  // none: the console

    void log(const LogEvent& event) {
        if (!filter.shouldLog(event)) return;
        const QStringList lines = printer.log(event);
        if (file) {
            file->output(lines);
        } else {
            QTextStream err(stderr);
            for (const QString& line : lines) err << line << '\n';
        }
    }
};

LoggerHelper::LoggerHelper() = default;
LoggerHelper::~LoggerHelper() = default;

QString LoggerHelper::fileNameFor(const QDate& date) {
    return QStringLiteral("%1-%2-%3.log").arg(date.year()).arg(date.month()).arg(date.day());
}

void LoggerHelper::init(const QString& logDir) {
    _logDir = logDir;
    const QString path = QDir(logDir).filePath(fileNameFor(Clock::instance().now().date()));
    if (!QDir().mkpath(logDir)) throw std::runtime_error("cannot create the log folder " + logDir.toStdString());
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("cannot create the log file " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
    }
    _path = QDir::toNativeSeparators(path);
    QTextStream(stdout) << "LogUtil init -> file path = " << _path << Qt::endl;
    _file = std::make_unique<Logger>();
    _file->file = std::make_unique<_LogOutput>(path);
    _console = std::make_unique<Logger>();
}

void LoggerHelper::log(LogLevel level, const QString& message, std::optional<QString> error, bool toFile) {
    if (!_console) return;
    const LogEvent event{level, message, Clock::instance().now(), std::move(error)};
    if (_sink) _sink(event);
    if (toFile) _file->log(event);
    _console->log(event);
}

void LoggerHelper::d(const QString& message) { log(LogLevel::debug, message, std::nullopt, false); }
void LoggerHelper::i(const QString& message) { log(LogLevel::info, message, std::nullopt, true); }
void LoggerHelper::w(const QString& message) { log(LogLevel::warning, message, std::nullopt, false); }
void LoggerHelper::e(const QString& message, std::optional<QString> error) {
    log(LogLevel::error, message, std::move(error), true);
}
