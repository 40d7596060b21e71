/*
 * Reduces what the system reports to language[_Script][_REGION] in fixed letter case. name() picks
 * the raw value, from the user's locale on Windows or the first non-empty variable elsewhere, and
 * fromSystemName() strips and checks it. An empty result there means no language, which name()
 * turns into "en".
 */
#include "os/system_locale.h"

#include <QRegularExpression>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
const QString kNoLanguage = QStringLiteral("en");

bool matches(const QString& text, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(text).hasMatch();
}

// The scripts that glibc's modifiers name.
QString scriptOfModifier(const QString& modifier) {
    if (modifier == u"latin") return QStringLiteral("Latn");
    if (modifier == u"cyrillic") return QStringLiteral("Cyrl");
    if (modifier == u"devanagari") return QStringLiteral("Deva");
    return {};
}
}  // namespace

QString SystemLocale::fromSystemName(const QString& value) {
    QString text = value.trimmed();
    if (text == u"C" || text == u"POSIX" || text.startsWith(QStringLiteral("C."))) return {};
    QString script;
    // The modifier comes last, so it is cut before the codeset: "sr_RS.UTF-8@latin" leaves "sr_RS"
    // with Latn and ends as "sr_Latn_RS".
    if (const qsizetype at = text.indexOf(u'@'); at >= 0) {
        script = scriptOfModifier(text.mid(at + 1));
        text.truncate(at);
    }
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0) text.truncate(dot);
    text.replace(u'-', u'_');

    const QStringList parts = text.split(u'_');
    // An empty value still splits into one empty part, so parts[0] exists and fails here.
    if (!matches(parts[0], "[A-Za-z]{2,3}")) return {};
    QStringList out{parts[0].toLower()};
    qsizetype next = 1;
    // A script in the name itself replaces the modifier's. Without one, next stays put and the
    // same part is tried as the region.
    if (next < parts.size() && matches(parts[next], "[A-Za-z]{4}")) {
        script = parts[next].left(1).toUpper() + parts[next].mid(1).toLower();
        ++next;
    }
    if (!script.isEmpty()) out << script;
    if (next < parts.size() && matches(parts[next], "[A-Za-z]{2}|[0-9]{3}")) out << parts[next].toUpper();
    return out.join(u'_');
}

QString SystemLocale::name() {
#ifdef Q_OS_WIN
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    // The length counts the closing null and is 0 on failure.
    const QString value = length > 1 ? QString::fromWCharArray(buffer, length - 1) : QString();
#else
    // The category of messages decides the language, as for every program:
    // LC_ALL, then LC_MESSAGES, then LANG; an empty value counts as unset.
    QString value;
    // "C" in LC_ALL ends the search too, giving "en" whatever LANG says.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) break;
    }
#endif
    const QString locale = fromSystemName(value);
    return locale.isEmpty() ? kNoLanguage : locale;
}
