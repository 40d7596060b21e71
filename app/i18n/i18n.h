#pragma once
// The host's own few texts in ten locales, the choice of the interface locale,
// and the map from config.ini language names to language codes.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "base/replaceable.h"

struct I18NLocale {
    QString language;
    QString second;  // script or region; empty when none
    QString text() const { return second.isEmpty() ? language : language + u'_' + second; }
    bool operator==(const I18NLocale&) const = default;
};

struct I18NLocaleInfo {
    QString key;
    QString displayName;
    QString englishName;
};

class I18N {
public:
    using Table = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

    static const Table& table();
    static const std::vector<I18NLocaleInfo>& supportedLocales();
    static const std::vector<std::pair<QString, QString>>& windowsIniLanguageMap();
    // The code for a config.ini language name, or nullopt when it is not in the map.
    static std::optional<QString> languageCodeForName(const QString& name);

    static I18NLocale parseLocale(const QString& text);
    static I18NLocale getCurrentLocale();
    static QString getCurrentLanguageCode();
    static void updateLocale(const QString& code);
    static QString tr(const QString& key);

    // The interface locale and its fallback, as the root view sets them.
    static void setCurrentLocale(std::optional<I18NLocale> locale);
    static void setFallbackLocale(std::optional<I18NLocale> locale);
    static std::optional<I18NLocale> currentLocale() { return _current; }

    // The operating system's preferred locale as it reports it
    // (language[_Script][_REGION]); tests put theirs in place
    // (Replaceable<QString, I18N>).
    static QString systemLocaleName();

private:
    static const QString* _lookup(const QString& localeKey, const QString& key);
    static inline std::optional<I18NLocale> _current;
    static inline std::optional<I18NLocale> _fallback;
};
