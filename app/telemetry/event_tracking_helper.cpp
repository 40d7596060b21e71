#include "telemetry/event_tracking_helper.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/async.h"
#include "base/clock.h"
#include "base/common_helper.h"
#include "base/logger_helper.h"
#include "base/whole_file.h"
#include "core/config.h"
#include "core/provisioning.h"
#include "telemetry/crypto_helper.h"
#include "i18n/i18n.h"
#include "account/http_response_model.h"
#include "os/file_system.h"
#include "os/http_client.h"
#include "account/passport.h"

namespace {
const QString kDeviceFile = QStringLiteral(".device.bin");

qint64 nowSeconds() { return Clock::instance().now().toMSecsSinceEpoch() / 1000; }

// Hidden on Windows; on Linux the leading dot of the name already hides it.
void hideFile(const QString& path) {
    if (!FileSystem::hide(path)) throw std::runtime_error("cannot hide " + path.toStdString());
}
}  // namespace

QCoro::Task<> EventTrackingHelper::init(QString userDataDir) {
    _userDataDir = userDataDir;
    Async::spawn(attribution());
    Async::spawn(installation());
    co_return;
}

QString EventTrackingHelper::attributionUrl() {
    const auto screen = Config::screenSize();
    const QString mt = QString::number(nowSeconds());
    const QString ct = QString::number(nowSeconds());
    const QStringList query{
        QStringLiteral("mt=") + mt,
        QStringLiteral("ct=") + ct,
        QStringLiteral("ot=1"),
        QStringLiteral("ov=") + Config::systemVersion(),
        QStringLiteral("tz=") + QString::fromLatin1(QUrl::toPercentEncoding(CommonHelper::getTimezone(), "!*'()")),
        QStringLiteral("cc=") + QString::number(QThread::idealThreadCount()),
        QStringLiteral("sw=") + QString::number(screen ? static_cast<qint64>(screen->width()) : 0),
        QStringLiteral("sh=") + QString::number(screen ? static_cast<qint64>(screen->height()) : 0),
        QStringLiteral("cl=") + I18N::getCurrentLanguageCode(),
        QStringLiteral("h=") + Provisioning::text("/clientKey"),
    };
    return QStringLiteral("https://") + Provisioning::text("/downloadHost") + QStringLiteral("/api/client/info?") +
           query.join(u'&');
}

QCoro::Task<> EventTrackingHelper::attribution() {
    // Once stored, even empty, the answer is final for this installation.
    if (Config::existTrackInfo()) co_return;
    if (Config::appType() != u"saas") co_return;
    try {
        const HttpResponse response = co_await HttpClient::send(
            HttpRequest::json("GET", QUrl(attributionUrl(), QUrl::StrictMode), Config::webviewUserAgent()));
        if (!response.isSuccess()) co_return;
        const auto trackInfo = trackInfoOfAnswer(response.contentType, response.body);
        if (!trackInfo) co_return;
        co_await Config::setTrackInfo(*trackInfo);
    } catch (...) {
        // The next start asks again.
    }
}

std::optional<QString> EventTrackingHelper::trackInfoOfAnswer(const QByteArray& contentType, const QByteArray& body) {
    const auto envelope = HttpResponseModel::fromBody(contentType, body);
    nlohmann::ordered_json value = "";
    if (envelope && envelope->data && envelope->data->is_object())
        value = envelope->data->value("track_info", nlohmann::ordered_json());
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

QString EventTrackingHelper::installationUrl() {
    return Config::apiBaseUrl() + QStringLiteral("/base/support/v2/client/collections");
}

QCoro::Task<> EventTrackingHelper::installation() {
    const QString deviceHash = getDeviceHash();
    const QString osVersion = getOsVersion();
    const qint64 startTime = nowSeconds();

    co_await Clock::instance().sleep(kInstallationDelay, nullptr);

    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["platform"] = "windows";
    report["product_id"] = kReportProductId;
    report["device_hash"] = deviceHash.toStdString();
    report["user_id"] = PassportService::userId();
    report["apptype"] = Config::appType().toStdString();
    report["app_version"] = Config::appVersion().toStdString();
    report["language"] = Config::appLanguageCode().toStdString();
    report["ui_language_code"] = Config::appLanguageCode().toStdString();
    report["os_version"] = osVersion.toStdString();
    report["os_language"] = I18N::systemLocaleName().toStdString();
    report["start_time"] = startTime;
    report["end_time"] = nowSeconds();

    const auto& items = CryptoHelper::cryptoItems();
    const auto item = items.find(kReportProductId);
    if (item == items.end()) throw std::runtime_error("CryptoItem not found");
    const QString url = installationUrl();
    const QString body = CryptoHelper::encrypt(QString::fromStdString(report.dump()), item->second.secretKey);

    HttpRequest request = HttpRequest::json("POST", QUrl(url), Config::webviewUserAgent(), body.toUtf8());
    request.headers.insert(request.headers.begin(),
                           {"X-Encrypt", CryptoHelper::signature(body, item->second.appId, item->second.secretKey, url).toUtf8()});
    const HttpResponse response = co_await HttpClient::send(std::move(request));

    // The answer is only checked to decipher; an error page fails loudly.
    CryptoHelper::decrypt(QString::fromUtf8(response.body), item->second.secretKey);
    logger.d(QStringLiteral("installation report sent, HTTP %1").arg(response.status));
}

QString EventTrackingHelper::getDeviceHash() {
    return deviceHash(Config::deviceId(), _userDataDir.isEmpty() ? Config::userDataDir() : _userDataDir);
}

QString EventTrackingHelper::deviceHash(const QString& deviceId, const QString& userDataDir) {
    if (deviceId.size() == 32) return deviceId;
    const QString path = QDir(userDataDir).filePath(kDeviceFile);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromUtf8(existing.readAll());
        if (stored.size() == 32) return stored;
    }
    const QString hash = CommonHelper::getUUID().remove(u'-').toLower();
    QString error;
    if (!WholeFile::write(path, hash.toUtf8(), &error))
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + error.toStdString());
    hideFile(path);
    return hash;
}

QString EventTrackingHelper::getOsVersion() { return QStringLiteral("windows ") + Config::systemVersion(); }
