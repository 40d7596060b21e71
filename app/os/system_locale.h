#pragma once
// The user's locale exactly as the operating system reports it, in the form
// language[_Script][_REGION]: the locale environment on Linux, the user
// default locale name on Windows. A script appears only when the system names
// one; nothing is filled in from likely-subtag tables.

#include <QString>

class SystemLocale {
public:
    // Read afresh on every call. "en" when the system names no language
    // (the C or POSIX locale, or nothing set).
    static QString name();

    // A POSIX locale value (language[_territory][.codeset][@modifier]) or a
    // Windows locale name (language[-Script][-REGION]) in our form; "" when
    // it names no language.
    static QString fromSystemName(const QString& value);
};
