/*
 * Gives each of the engine's seven generic font kinds a family name on the settings passed in;
 * WebEngineEnvironment passes a profile's settings, which its pages inherit unless they set their
 * own.
 */
#include "engine/page_fonts.h"

#include <QWebEngineSettings>

void PageFonts::useBrowserDefaults(QWebEngineSettings* settings) {
    const QString times = QStringLiteral("Times New Roman");
    settings->setFontFamily(QWebEngineSettings::StandardFont, times);
    settings->setFontFamily(QWebEngineSettings::SerifFont, times);
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Arial"));
#ifdef Q_OS_WIN
    // The fixed-width family alone depends on the platform: Monospace is a fontconfig alias, which
    // Windows lacks.
    settings->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Consolas"));
#else
    settings->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Monospace"));
#endif
    settings->setFontFamily(QWebEngineSettings::CursiveFont, QStringLiteral("Comic Sans MS"));
    settings->setFontFamily(QWebEngineSettings::FantasyFont, QStringLiteral("Impact"));
    settings->setFontFamily(QWebEngineSettings::PictographFont, times);
}
