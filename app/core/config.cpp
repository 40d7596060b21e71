#include "core/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/common_helper.h"
#include "base/json_fields.h"
#include "base/logger_helper.h"
#include "base/whole_file.h"
#include "core/provisioning.h"
#include "i18n/i18n.h"

namespace {
const QString kMain = QStringLiteral("Main");
const QString kIniFile = QStringLiteral("config.ini");
// The user's answers to the pages' permission questions, apart from the settings.
const QString kPermissions = QStringLiteral("Permissions");
// The program keeps a handful of short settings there and writes no file
// larger than this; a larger one is not its own, and reading it would only
// hold up the start.
constexpr qint64 kMaxIniBytes = 1024 * 1024;
}  // namespace

// ---- track info ----

EventTrackingTrackInfo EventTrackingTrackInfo::fromJson(const QByteArray& json) {
    const auto object = nlohmann::ordered_json::parse(json.begin(), json.end());
    if (!object.is_object()) throw std::runtime_error("track info is not a JSON object");
    return {JsonFields::optionalText(object, "appvisitor"), JsonFields::optionalText(object, "appgaid"),
            JsonFields::optionalText(object, "apptype")};
}

std::optional<EventTrackingTrackInfo> EventTrackingTrackInfo::fromBase64(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 127) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    try {
        // One byte is one character: the bytes are not read as UTF-8.
        return fromJson(QString::fromLatin1(*decoded).toUtf8());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QByteArray EventTrackingTrackInfo::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    auto put = [&](const char* key, const std::optional<QString>& value) {
        if (value) object[key] = value->toStdString();
        else object[key] = nullptr;
    };
    put("appvisitor", appvisitor);
    put("appgaid", appgaid);
    put("apptype", apptype);
    return QByteArray::fromStdString(object.dump());
}

// ---- start-up ----

QCoro::Task<> Config::init(std::optional<QSizeF> screenSize, QString regionCode) {
    if (_state().initialised) throw std::logic_error("Config.init runs once per process");
    _state().initialised = true;

    _state().appName = QCoreApplication::applicationName();
    _state().appVersion = QCoreApplication::applicationVersion().section(u'+', 0, 0);
    _state().windowsInfo = DeviceInfo::read();
    _initFileSystem();
    _state().screenSize = screenSize;
    _state().regionCode = regionCode;

    _readIniConfig();

    if (existClearCache()) {
        co_await CommonHelper::deleteDirectory(_createSupportDir(QStringLiteral("cache")));
        co_await CommonHelper::deleteDirectory(_createSupportDir(QStringLiteral("webview")));
        // What the pages were allowed goes with what they stored.
        _state().iniConfig.removeSection(kPermissions);
        setClearCache(false);
    }

    const QString configured = appLanguageCode();
    if (I18N::getCurrentLanguageCode() != configured) I18N::updateLocale(configured);
}

QString Config::defaultSupportDir() {
    // The roaming folder on Windows, so the files follow the user; it is named
    // after the organisation and the application set in main().
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void Config::_initFileSystem() {
    const QString dir = defaultSupportDir();
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        throw std::runtime_error("cannot create the support folder " + dir.toStdString());
    _state().supportDir = QDir::toNativeSeparators(dir);
}

QString Config::_createSupportDir(const QString& name) {
    const QString dir = QDir(_state().supportDir).filePath(name);
    if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
    return QDir::toNativeSeparators(dir);
}

void Config::_readIniConfig() {
    QFile file(iniConfigFile());
    if (!file.exists()) {
        _state().iniConfig = IniDocument();
        return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        // Read up to the limit rather than trusting the size: a device or a
        // pipe in its place reports none.
        const QByteArray bytes = file.read(kMaxIniBytes + 1);
        if (bytes.size() > kMaxIniBytes)
            throw std::runtime_error("the file is larger than " + std::to_string(kMaxIniBytes) + " bytes");
        _state().iniConfig = IniDocument::parseUtf8(bytes);
    } catch (const std::exception& e) {
        // Start with an empty document; the user's file is kept as config.ini.bak.
        _state().iniConfig = IniDocument();
        _state().iniUnreadable = true;
        qWarning().noquote() << "config.ini cannot be read:" << e.what();
        logger.e(QStringLiteral("config.ini cannot be read"), QString::fromUtf8(e.what()));
    }
}

bool Config::_writeIniConfig() {
    const QByteArray text = _state().iniConfig.write().toUtf8();
    if (text.size() > kMaxIniBytes) {
        // The user's file stays as it is, readable.
        qWarning().noquote() << "config.ini is not written: it would be larger than the program reads";
        logger.e(QStringLiteral("config.ini is not written: it would be larger than the program reads"),
                 QString::number(text.size()));
        return false;
    }
    const QString path = iniConfigFile();
    if (_state().iniUnreadable) {
        // The user's unreadable file is only replaced once a copy of it is kept.
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup) && QFile::exists(path)) {
            logger.e(QStringLiteral("config.ini is not written: no copy of the unreadable file could be kept"),
                     backup);
            return false;
        }
        _state().iniUnreadable = false;
    }
    return WholeFile::write(path, text);
}

Config::State& Config::_state() {
    static State real;
    State* replacement = Replaceable<State>::replacement();
    return replacement ? *replacement : real;
}

// ---- config.ini ----

QString Config::getIniConfig(const QString& key) { return _state().iniConfig.get(kMain, key); }

bool Config::setIniConfig(const QString& key, const QString& value, bool write) {
    return _setIniValue(kMain, key, value, write);
}

bool Config::_setIniValue(const QString& section, const QString& key, const QString& value, bool write) {
    IniDocument next = _state().iniConfig;
    next.set(section, key, value);
    // The next start would set such a file aside, and every setting in it. A
    // file written by hand may already write longer than that: a change that
    // does not make it longer is still kept.
    const qsizetype size = next.write().toUtf8().size();
    if (size > kMaxIniBytes && size > _state().iniConfig.write().toUtf8().size()) {
        qWarning().noquote() << "config.ini does not take the value of" << key << "- the file would be too large";
        logger.e(QStringLiteral("config.ini does not take the value: the file would be too large"), key);
        return false;
    }
    _state().iniConfig = std::move(next);
    return !write || _writeIniConfig();
}

bool Config::setClearCache(bool value) {
    return setIniConfig(QStringLiteral("ClearCache"), value ? QStringLiteral("true") : QStringLiteral("false"), true);
}

bool Config::existClearCache() { return getIniConfig(QStringLiteral("ClearCache")) == u"true"; }

QString Config::getSitePermission(const QString& origin, const QString& feature) {
    return _state().iniConfig.get(kPermissions, origin + u' ' + feature);
}

bool Config::setSitePermission(const QString& origin, const QString& feature, const QString& answer) {
    try {
        return _setIniValue(kPermissions, origin + u' ' + feature, answer, true);
    } catch (const std::invalid_argument&) {
        return false;  // an origin no key can hold: the answer counts this once
    }
}

QCoro::Task<> Config::setTrackInfo(QString trackInfo) {
    setIniConfig(QStringLiteral("TrackInfo"), trackInfo);
    if (const auto info = getTrackInfo()) {
        setIniConfig(QStringLiteral("AppType"), info->apptype.value_or(QString()));
        setIniConfig(QStringLiteral("GAID"), info->appgaid.value_or(QString()));
        setIniConfig(QStringLiteral("VisitorID"), info->appvisitor.value_or(QString()));
    }
    // Written on a later turn of the loop; the caller does not wait for it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { _writeIniConfig(); });
    co_return;
}

std::optional<EventTrackingTrackInfo> Config::getTrackInfo() {
    if (!existTrackInfo()) return std::nullopt;
    return EventTrackingTrackInfo::fromBase64(getIniConfig(QStringLiteral("TrackInfo")));
}

bool Config::existTrackInfo() { return _state().iniConfig.contains(kMain, QStringLiteral("TrackInfo")); }

// ---- facts ----

bool Config::isDev() { return getIniConfig(QStringLiteral("Env")) == u"DEV"; }
bool Config::isMainland() { return _state().regionCode == u"CN"; }
QString Config::appName() { return _state().appName; }
QString Config::appVersion() { return _state().appVersion; }

QString Config::appType() {
    const QString value = getIniConfig(QStringLiteral("AppType")).trimmed();
    return value.isEmpty() ? QStringLiteral("saas") : value;
}

QString Config::appLanguageCode() {
    if (const auto code = I18N::languageCodeForName(getIniConfig(QStringLiteral("Language")))) return *code;
    return I18N::getCurrentLanguageCode();
}

QString Config::deviceId() {
    QString id = _state().windowsInfo.machineId;
    id.remove(u'{').remove(u'}').remove(u'-');
    return id.toLower();
}

QString Config::systemVersion() {
    const DeviceInfo& info = _state().windowsInfo;
    return QStringLiteral("%1.%2.%3").arg(info.major).arg(info.minor).arg(info.build);
}

std::optional<bool> Config::webviewInspectable() {
    if (isDev()) return true;
    if (!_state().iniConfig.contains(kMain, QStringLiteral("WebviewInspectable"))) return std::nullopt;
    const QString value = getIniConfig(QStringLiteral("WebviewInspectable")).toLower();
    if (value == u"true") return true;
    if (value == u"false") return false;
    return std::nullopt;
}

bool Config::diagnostics() {
    return getIniConfig(QStringLiteral("Diagnostics")).trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
}

QString Config::userDataDir() { return _createSupportDir(QStringLiteral("data")); }
QString Config::httpCacheDir() { return _createSupportDir(QStringLiteral("cache")); }
QString Config::webviewDataDir() { return _createSupportDir(QStringLiteral("webview")); }
QString Config::logDir() { return _createSupportDir(QStringLiteral("logs")); }
QString Config::iniConfigFile() { return QDir(_state().supportDir).filePath(kIniFile); }

// ---- addresses ----

QString Config::appHomePageUrl() {
    const char* key = isDev() ? (isMainland() ? "/webHosts/mainlandDev" : "/webHosts/internationalDev")
                              : (isMainland() ? "/webHosts/mainland" : "/webHosts/international");
    // Each value is encoded whole: a stored one (config.ini, the attribution
    // answer) can never add parameters.
    QUrlQuery query;
    const auto add = [&query](const QString& name, const QString& value) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("apptype"), appType() + QStringLiteral("-win"));
    add(QStringLiteral("lang"), appLanguageCode());
    const QString gaid = getIniConfig(QStringLiteral("GAID"));
    const QString visitor = getIniConfig(QStringLiteral("VisitorID"));
    if (!gaid.isEmpty()) add(QStringLiteral("appgaid"), gaid);
    if (!visitor.isEmpty()) add(QStringLiteral("appvisitor"), visitor);
    return QStringLiteral("https://") + Provisioning::text(key) + QStringLiteral("/app/recents?") +
           query.query(QUrl::FullyEncoded);
}

QString Config::apiBaseUrl() {
    return QStringLiteral("https://") + (isDev() ? QStringLiteral("dev") : QString()) +
           (isMainland() ? QStringLiteral("aw") : QStringLiteral("gw")) + u'.' +
           Provisioning::text("/apiDomain");
}

QString Config::webviewUserAgent() {
    return QStringLiteral("LumoraWebView/6.2.0 (Windows NT %1) %2/%3")
        .arg(systemVersion(), appName(), appVersion());
}
