#include "i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
QTranslator* installed = nullptr;
}  // namespace

QLocale QtTranslations::qtLocale(const I18NLocale& locale) {
    // "zh_Hans" and "zh_Hant" are scripts; Qt's files are named by region.
    if (locale.language == u"zh")
        return locale.second == u"Hant" ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                                        : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return QLocale(locale.text());
}

bool QtTranslations::install(const I18NLocale& locale) {
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (locale.language == u"en") return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(qtLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
