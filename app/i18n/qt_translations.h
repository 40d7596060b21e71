#pragma once
// Qt's own texts (standard buttons, the file dialog and its questions, the
// engine's menu entries and dialogs) in the program's interface language,
// from the translations shipped with Qt.

#include <QLocale>

#include "i18n/i18n.h"

class QtTranslations {
public:
    // Replaces the translator installed before; false when Qt has no
    // translation for the locale (English then stays).
    static bool install(const I18NLocale& locale);
    // The Qt locale that stands for one of the program's locales.
    static QLocale qtLocale(const I18NLocale& locale);
};
