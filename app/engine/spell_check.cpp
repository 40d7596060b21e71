#include "engine/spell_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {
// The names are the dictionaries' file names and the languages the engine knows.
// One code stands for Portugal and Brazil, so both spellings are right.
const std::array<std::pair<const char*, QStringList>, 7>& table() {
    static const std::array<std::pair<const char*, QStringList>, 7> entries{{
        {"de", {QStringLiteral("de-DE")}},
        {"en", {QStringLiteral("en-US")}},
        {"es", {QStringLiteral("es-ES")}},
        {"fr", {QStringLiteral("fr-FR")}},
        {"it", {QStringLiteral("it-IT")}},
        {"ko", {QStringLiteral("ko")}},
        {"pt", {QStringLiteral("pt-BR"), QStringLiteral("pt-PT")}},
    }};
    return entries;
}
}  // namespace

QStringList SpellCheckDictionaries::forLanguage(const QString& languageCode) {
    for (const auto& [code, names] : table())
        if (languageCode == QLatin1String(code)) return names;
    return {};
}

void SpellCheckDictionaries::useOwnFolder() {
    const QString folder = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("qtwebengine_dictionaries"));
    // A build made without them leaves the engine to its own search.
    if (QFileInfo(folder).isDir())
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(folder));
}
