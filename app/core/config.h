#pragma once
// Settings and facts about the program's surroundings: folders, config.ini,
// language and app type, the screen, and the service addresses built from them.

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <optional>

#include "base/replaceable.h"
#include "core/ini.h"
#include "os/device_info.h"

struct EventTrackingTrackInfo {
    std::optional<QString> appvisitor;
    std::optional<QString> appgaid;
    std::optional<QString> apptype;

    // None for anything that is not Base64 of a JSON object with text members.
    static std::optional<EventTrackingTrackInfo> fromBase64(const QString& text);
    // Throws for a non-object or a member of the wrong type.
    static EventTrackingTrackInfo fromJson(const QByteArray& json);
    QByteArray toJson() const;
    bool operator==(const EventTrackingTrackInfo&) const = default;
};

class Config {
public:
    // The screen size and the region are the native helper plugin's answers,
    // which start-up asks for first.
    static QCoro::Task<> init(std::optional<QSizeF> screenSize, QString regionCode);

    static QString getIniConfig(const QString& key);
    // With `write`, false when config.ini could not be written (the value stays in memory).
    static bool setIniConfig(const QString& key, const QString& value, bool write = false);
    static bool setClearCache(bool value);
    // The user's answer to a page's request for a feature ("microphone"...),
    // per origin: "allow", "block", or "" when never asked. Written at once;
    // false when config.ini could not take it. Clear cache forgets them.
    static QString getSitePermission(const QString& origin, const QString& feature);
    static bool setSitePermission(const QString& origin, const QString& feature, const QString& answer);
    static bool existClearCache();
    static QCoro::Task<> setTrackInfo(QString trackInfo);
    static std::optional<EventTrackingTrackInfo> getTrackInfo();
    static bool existTrackInfo();

    static bool isDev();
    static bool isMainland();
    static QString appName();
    static QString appVersion();
    static QString appType();
    static QString appLanguageCode();
    static QString deviceId();
    static QString systemVersion();
    static std::optional<bool> webviewInspectable();
    // "Diagnostics" = "true" (any letter case): the local log writes every level.
    static bool diagnostics();
    static QString regionCode() { return _state().regionCode; }

    static QString supportDir() { return _state().supportDir; }
    // Where init puts the support folder; nothing is created.
    static QString defaultSupportDir();
    static QString userDataDir();
    static QString httpCacheDir();
    static QString webviewDataDir();
    static QString logDir();
    static QString iniConfigFile();
    static std::optional<QSizeF> screenSize() { return _state().screenSize; }

    static QString appHomePageUrl();
    static QString apiBaseUrl();
    static QString webviewUserAgent();

    // What init found and config.ini holds; a test starts over with a fresh
    // one in place (Replaceable<Config::State>::ScopedValue).
    struct State {
        bool initialised = false;
        QString supportDir;
        IniDocument iniConfig;
        bool iniUnreadable = false;  // keep a copy before the first write
        QString appName;
        QString appVersion;
        DeviceInfo windowsInfo;
        QString regionCode;
        std::optional<QSizeF> screenSize;
    };

private:
    static State& _state();
    static void _initFileSystem();
    static QString _createSupportDir(const QString& name);
    static void _readIniConfig();
    static bool _writeIniConfig();
    static bool _setIniValue(const QString& section, const QString& key, const QString& value, bool write);
};
