#pragma once
// Which of the dictionaries made at build time (qtwebengine_dictionaries beside
// the program, where the engine looks for them) check text typed in a language.

#include <QString>
#include <QStringList>

class SpellCheckDictionaries {
public:
    // The engine's dictionary names for one of the program's language codes
    // ("de", "pt"); empty for a language without one ("ja", "zh").
    static QStringList forLanguage(const QString& languageCode);
};
