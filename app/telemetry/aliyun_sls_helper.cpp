#include "telemetry/aliyun_sls_helper.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/async.h"
#include "base/clock.h"
#include "base/common_helper.h"
#include "base/whole_file.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "telemetry/event_tracking_helper.h"
#include "i18n/i18n.h"
#include "os/http_client.h"
#include "os/stack_trace.h"

namespace {
QCoro::Task<HttpResponse> post(QUrl uri, QByteArray body) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(uri);
    request.body = std::move(body);
    request.headers = {{"content-type", "text/plain; charset=utf-8"}};
    co_return co_await HttpClient::send(std::move(request));
}

QCoro::Task<> postAndForget(QUrl uri, QByteArray body) { co_await post(std::move(uri), std::move(body)); }

// The stack of the call is named while the caller goes on; the record keeps
// the time of the call.
QCoro::Task<> postWithStack(AliyunSLSHelper helper, QString level, QString message, std::optional<QString> tag,
                            QDateTime time, StackTrace::Frames frames) {
    const QString trace = co_await StackTrace::symbolizeLater(std::move(frames));
    co_await post(helper.uri(), helper.body(level, message, trace, tag, time));
}
}  // namespace

AliyunSLSHelper::AliyunSLSHelper() {
    _deviceFacts = {
        {QStringLiteral("session_id"), _sessionId()},
        {QStringLiteral("region"), Config::regionCode() == u"CN" ? QStringLiteral("mainland") : QStringLiteral("overseas")},
        {QStringLiteral("version"), Config::appVersion()},
        {QStringLiteral("device_locale"), I18N::systemLocaleName()},
        {QStringLiteral("os"), QStringLiteral("windows")},
        {QStringLiteral("os_version"), Config::systemVersion()},
        {QStringLiteral("device_hash"), EventTrackingHelper::getDeviceHash()},
        {QStringLiteral("app_type"), Config::appType()},
        {QStringLiteral("app_language"), Config::appLanguageCode()},
    };
    _endpoint = Provisioning::text("/sls/endpoint");
    _project = Provisioning::text("/sls/project");
    _logStore = QStringLiteral("lumora-log");
    _uri.setScheme(QStringLiteral("https"));
    _uri.setHost(_project + u'.' + _endpoint);
    _uri.setPath(QStringLiteral("/logstores/") + _logStore + QStringLiteral("/track"));
    _uri.setQuery(QStringLiteral("APIVersion=0.6.0"));
}

AliyunSLSHelper& AliyunSLSHelper::instance() {
    static AliyunSLSHelper helper;
    return helper;
}

QString AliyunSLSHelper::_sessionId() {
    static const QString id = CommonHelper::getUUID();
    return id;
}

void AliyunSLSHelper::i(const QString& message) { _send(QStringLiteral("info"), message, std::nullopt, std::nullopt); }

void AliyunSLSHelper::e(const QString& message, const QString& tag, std::optional<QString> stack) {
    _send(QStringLiteral("error"), message, std::move(stack), tag);
}

void AliyunSLSHelper::_send(const QString& level, const QString& message, std::optional<QString> stack,
                            const std::optional<QString>& tag) {
    try {
        if (stack)
            Async::spawn(postAndForget(_uri, body(level, message, *stack, tag)));
        else
            Async::spawn(postWithStack(*this, level, message, tag, Clock::instance().now(), StackTrace::capture()));
    } catch (...) {
        // A record that cannot be built is dropped.
    }
}

QString AliyunSLSHelper::keptFolder() { return QDir(Config::userDataDir()).filePath(QStringLiteral("sls")); }

void AliyunSLSHelper::keepError(const QString& message, const QString& tag) {
    try {
        const StackTrace::Frames frames = StackTrace::capture();
        const QDateTime time = Clock::instance().now();
        const QString folder = keptFolder();
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(CommonHelper::getUUID() + QStringLiteral(".json"));
        const auto write = [&](const QString& stack) {
            return WholeFile::write(path, body(QStringLiteral("error"), message, stack, tag, time));
        };
        // The record is on disk before anything is named: naming may fail or
        // hang in a process that is failing. The child's names replace the
        // raw frames; when it fails, nothing is named in this process.
        if (!write(StackTrace::unnamed(frames))) return;
        if (const auto named = StackTrace::symbolize(frames)) write(*named);
    } catch (...) {
        // A record that cannot be kept is dropped, as one that cannot be sent.
    }
    _dropOldestKept();
}

bool AliyunSLSHelper::isDoneWith(int status) {
    if (status >= 200 && status < 300) return true;
    // A time-out or "too many requests" may pass later; other client errors
    // say the record itself will never be taken.
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

QFileInfoList AliyunSLSHelper::_keptRecords() {
    QFileInfoList records =
        QDir(keptFolder()).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    std::sort(records.begin(), records.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime at = a.lastModified();
        const QDateTime bt = b.lastModified();
        return at != bt ? at < bt : a.fileName() < b.fileName();
    });
    return records;
}

void AliyunSLSHelper::_dropOldestKept() {
    const QFileInfoList records = _keptRecords();
    for (qsizetype i = 0; i + kMaxKeptRecords < records.size(); ++i) QFile::remove(records[i].filePath());
}

QCoro::Task<> AliyunSLSHelper::sendKept() {
    _dropOldestKept();
    for (const QFileInfo& kept : _keptRecords()) {
        QFile file(kept.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray record = file.readAll();
        file.close();
        // The service is out of reach or asks to wait: the rest wait with this one.
        if (!isDoneWith((co_await post(_uri, record)).status)) co_return;
        QFile::remove(kept.filePath());
    }
}

QByteArray AliyunSLSHelper::body(const QString& level, const QString& message, const QString& stack,
                                 const std::optional<QString>& tag) const {
    return body(level, message, stack, tag, Clock::instance().now());
}

QByteArray AliyunSLSHelper::body(const QString& level, const QString& message, const QString& stack,
                                 const std::optional<QString>& tag, const QDateTime& time) const {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (const auto& [key, value] : _deviceFacts) record[key.toStdString()] = value.toStdString();
    record["time"] = formatTime(time).toStdString();
    record["message"] = message.toStdString();
    record["level"] = level.toStdString();
    record["stack_trace"] = (u'\n' + selectStackLines(stack)).toStdString();
    if (tag) record["tag"] = tag->toStdString();

    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["__topic__"] = "desktop";
    document["__source__"] = "windows";
    document["__logs__"] = nlohmann::ordered_json::array({record});
    return QByteArray::fromStdString(document.dump());
}

QString AliyunSLSHelper::currentStackTrace() {
    const StackTrace::Frames frames = StackTrace::capture();
    return StackTrace::symbolize(frames).value_or(StackTrace::unnamed(frames));
}

QString AliyunSLSHelper::sourcePrefix() {
    // This file is <app>/telemetry/aliyun_sls_helper.cpp; the build passes absolute
    // paths. Stack lines name files with "/" on every platform (a Windows
    // compiler gives this one with "\").
    static const QString prefix = [] {
        const QString file = QString::fromUtf8(__FILE__).replace(u'\\', u'/');
        return file.left(file.lastIndexOf(QStringLiteral("telemetry/")));
    }();
    return prefix;
}

QString AliyunSLSHelper::selectStackLines(const QString& stack) {
    // Without a single named line of the program's own code (a stack that
    // could not be named), the raw frames of its own image go instead.
    const QString ownFrame = QStringLiteral(" (") + StackTrace::ownModule() + QStringLiteral("+0x");
    QStringList named;
    QStringList unnamed;
    for (const QString& line : stack.split(u'\n')) {
        if (!line.startsWith(u'#') || line.contains(QStringLiteral("/telemetry/aliyun_sls_helper"))) continue;
        if (line.contains(sourcePrefix()))
            named << line;
        else if (line.contains(ownFrame))
            unnamed << line;
    }
    return (named.isEmpty() ? unnamed : named).join(u'\n');
}

QString AliyunSLSHelper::formatTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
