#include "base/logger_helper.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <stdexcept>

#include "base/clock.h"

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

const QString kMask = QStringLiteral("***");
// Shorter values ("0", "true") would mask half of every line.
constexpr qsizetype kMinSecretLength = 6;

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<Rule>& rules() {
    static const std::vector<Rule> table{
        // Headers, as "Name: value" or as JSON members: the rest of the line or the quoted text.
        {QRegularExpression(QStringLiteral(
             R"re(\b(proxy-authorization|authorization|set-cookie|cookie|x-encrypt)\b(["']?\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\r\n]*))re"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1\\2***")},
        {QRegularExpression(QStringLiteral(R"re(\bbearer\s+[^\s"']+)re"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("Bearer ***")},
        // Token, key and password members of JSON texts, INI lines and queries.
        {QRegularExpression(
             QStringLiteral(
                 R"re((["']?\b(?:passport_api_token|api_token|apitoken|access_token|refresh_token|id_token|secretkey|secret_key|client_secret|password|apikey|api_key|access_key|jwt|ticket|sessionid|session_id)\b["']?\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s"&#;}]+))re"),
             QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1***")},
        // What an address carries in its query or fragment: a sign-in's state
        // and code, tokens, keys and signatures.
        {QRegularExpression(
             QStringLiteral(
                 R"re(([?&#;](?:state|code|token|sig|signature|key|secret|h|apikey|api_key|access_key|jwt|sid|session|sessionid|session_id|ticket)=)[^&#\s"']*)re"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1***")},
        // A JSON parser's error quotes what it last read: a piece of an
        // answer (a token cut short) that is not known as a secret yet.
        {QRegularExpression(QStringLiteral(R"re((last read: ')[^\r\n]*)re")), QStringLiteral("\\1***'")},
    };
    return table;
}

// An address's query, every value masked: which parameters a request had
// says enough, and any value may be a key or a session.
QString maskQuery(const QString& query) {
    QStringList items = query.split(u'&');
    for (QString& item : items) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0) {
            if (!item.isEmpty()) item = kMask;
        } else if (equals + 1 < item.size()) {
            item = item.left(equals + 1) + kMask;
        }
    }
    return items.join(u'&');
}

QString maskQueries(const QString& text) {
    // An absolute address, or a path that begins a word; its query runs to
    // the fragment or to the end of the address.
    static const QRegularExpression address(
        QStringLiteral(R"re((?:\b[a-z][a-z0-9+.\-]*:/|(?<![^\s"'(=:,\[{])/)[^\s"'<>?#]*\?([^\s"'<>#]*))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(text).mid(done, match.capturedStart(1) - done);
        out += maskQuery(match.captured(1));
        done = match.capturedEnd(1);
    }
    if (done == 0) return text;
    out += QStringView(text).mid(done);
    return out;
}

// A control character is written as an escape: a carriage return or a
// terminal's escape sequence in a page's text would otherwise pose as lines
// of the log's own. Tabs stay; line feeds split the record before this.
QString escapeControls(const QString& line) {
    QString out;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\t') || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029 ||
                             (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        if (!control) {
            out += c;
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}
}  // namespace

QString LoggerHelper::redact(QString text, const QSet<QString>& secrets) {
    for (const QString& secret : secrets) text.replace(secret, kMask);
    for (const Rule& rule : rules()) text.replace(rule.pattern, rule.replacement);
    return maskQueries(text);
}

QStringList LogPrinter::log(const LogEvent& event) const {
    static const QSet<QString> none;
    const QSet<QString>& secrets = _secrets ? *_secrets : none;
    QString text = event.message;
    if (event.error) text += QStringLiteral(" | ") + *event.error;
    const QString head = event.time.toString(Qt::ISODateWithMs) + QStringLiteral(" [") +
                         QLatin1String(levelTag(event.level)) + QStringLiteral("] ");
    // A stack or a multi-line error stays readable: its later lines are indented.
    QStringList lines = LoggerHelper::redact(text, secrets).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].endsWith(u'\r')) lines[i].chop(1);
        lines[i] = (i == 0 ? head : QStringLiteral("    ")) + escapeControls(lines[i]);
    }
    return lines;
}

LogOutput::LogOutput(const QString& path, qint64 maxBytes) : _file(path), _maxBytes(maxBytes) {
    _file.open(QIODevice::WriteOnly | QIODevice::Append);  // a failure here is not reported
}

void LogOutput::output(const QStringList& lines) {
    if (!_file.isOpen() || _full) return;
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + '\n';
    const QByteArray notice = Clock::instance().now().toString(Qt::ISODateWithMs).toUtf8() +
                              " [W] This log file has reached its limit of " +
                              QByteArray::number(_maxBytes / (1024 * 1024)) +
                              " MB: nothing more is written to it until the program starts on another day.\n";
    const qint64 size = _file.size();
    if (size + bytes.size() + notice.size() <= _maxBytes) {
        _file.write(bytes);
    } else {
        // The start of a run is what a supporter reads first: it is kept,
        // and the file says where it stops.
        _full = true;
        if (size + notice.size() <= _maxBytes) _file.write(notice);
    }
    _file.flush();
}

struct LoggerHelper::Logger {
    Logger(const bool* diagnostics, const QSet<QString>* secrets) : filter(diagnostics), printer(secrets) {}
    LogFilter filter;
    LogPrinter printer;
    std::unique_ptr<LogOutput> file;

    // Printed once for the console and, when it goes there, the file.
    void log(const LogEvent& event, bool toFile) {
        if (!filter.shouldLog(event)) return;
        const QStringList lines = printer.log(event);
        if (toFile) file->output(lines);
        QTextStream err(stderr);
        for (const QString& line : lines) err << line << '\n';
    }
};

LoggerHelper::LoggerHelper() = default;
LoggerHelper::~LoggerHelper() = default;

QString LoggerHelper::fileNameFor(const QDate& date) {
    return QStringLiteral("%1-%2-%3.log").arg(date.year()).arg(date.month()).arg(date.day());
}

std::optional<QDate> LoggerHelper::dateOfFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})\.log$)"));
    const auto match = pattern.match(name);
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

void LoggerHelper::removeOldFiles(const QString& logDir, const QDate& today) {
    const QDir dir(logDir);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const auto date = dateOfFileName(name);
        if (date && date->daysTo(today) >= kKeepDays) QFile::remove(dir.filePath(name));
    }
}

void LoggerHelper::init(const QString& logDir) {
    _logDir = logDir;
    const QDate today = Clock::instance().now().date();
    const QString path = QDir(logDir).filePath(fileNameFor(today));
    if (!QDir().mkpath(logDir)) throw std::runtime_error("cannot create the log folder " + logDir.toStdString());
    removeOldFiles(logDir, today);
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("cannot create the log file " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
    }
    _path = QDir::toNativeSeparators(path);
    QTextStream(stdout) << "LogUtil init -> file path = " << _path << Qt::endl;
    const bool first = !_file;
    _file = std::make_unique<Logger>(&_diagnostics, &_secrets);
    _file->file = std::make_unique<LogOutput>(path);
    if (!first) return;
    // What start-up said before the folder was known.
    const auto early = std::exchange(_early, {});
    for (const auto& [event, toFile] : early) _file->log(event, toFile || _diagnostics);
    if (_earlyDropped) w(QStringLiteral("later lines of the start were not kept before the log file was opened"));
    _earlyDropped = false;
}

void LoggerHelper::setDiagnostics(bool on) { _diagnostics = on; }

void LoggerHelper::addSecret(const QString& value) {
    if (value.size() < kMinSecretLength) return;
    QString unquoted = value;
    unquoted.remove(u'"');
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    for (const QString& form : {value, unquoted, escaped, QString::fromLatin1(QUrl::toPercentEncoding(value)),
                                QString::fromLatin1(QUrl::toPercentEncoding(unquoted))})
        if (form.size() >= kMinSecretLength) _secrets.insert(form);
}

void LoggerHelper::_log(LogLevel level, const QString& message, std::optional<QString> error, bool toFile) {
    LogEvent event{level, message, Clock::instance().now(), std::move(error)};
    // With diagnostics on, every level goes to the file too.
    toFile = toFile || _diagnostics;
    if (!_file) {
        // Until init the folder is unknown: the start is held for it.
        if (_early.size() < kMaxEarlyEvents) _early.emplace_back(std::move(event), toFile);
        else _earlyDropped = true;
        return;
    }
    if (_sink) _sink(event);
    _file->log(event, toFile);
}

void LoggerHelper::d(const QString& message) { _log(LogLevel::debug, message, std::nullopt, false); }
void LoggerHelper::i(const QString& message) { _log(LogLevel::info, message, std::nullopt, true); }
void LoggerHelper::w(const QString& message) { _log(LogLevel::warning, message, std::nullopt, false); }
void LoggerHelper::e(const QString& message, std::optional<QString> error) {
    _log(LogLevel::error, message, std::move(error), true);
}
