#include "i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <vector>

namespace {
std::vector<QTranslator*> installed;
}  // namespace

QLocale QtTranslations::qtLocale(const I18NLocale& locale) {
    // "zh_Hans" and "zh_Hant" are scripts; Qt's files are named by region.
    if (locale.language == u"zh")
        return locale.second == u"Hant" ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                                        : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return QLocale(locale.text());
}

bool QtTranslations::install(const I18NLocale& locale) {
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    installed.clear();
    if (locale.language == u"en") return false;
    // Qt's own widgets, and the engine's menu entries and dialogs.
    for (const QString& name : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(qtLocale(locale), name, QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        installed.push_back(translator);
    }
    return !installed.empty();
}
