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
    // Points the engine at the dictionaries beside the program, whatever the
    // session says: Debian 13's engine looks in /usr/share/hunspell-bdic
    // instead, and Debian 12's sessions set QTWEBENGINE_DICTIONARIES_PATH to
    // it, where the same dictionaries bear other names ("en_US"). Called once
    // the application object exists, before the first page.
    static void useOwnFolder();
};
