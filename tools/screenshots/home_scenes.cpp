// The home screen's dialogs, the notice shown without a browser engine and the
// development banner.

#include <QLabel>
#include <stdexcept>
#include <QVBoxLayout>
#include <QWidget>

#include "core/config.h"
#include "core/provisioning.h"
#include "i18n/i18n.h"
#include "home/qt_dialogs.h"
#include "home/view.h"
#include "program/startup.h"
#include "scene.h"

using namespace std::chrono_literals;

namespace {
// Takes ownership of the widget: it is shown, given 300 ms of event loop time to lay out and
// paint, saved, then deleted, so callers pass a heap object and don't touch it afterwards.
QCoro::Task<> shoot(QWidget* widget, QDir out, QString name) {
    widget->show();
    co_await Shot::settle(300ms);
    Shot::saveWidget(widget, out, name);
    delete widget;
}

const SceneRegistration home("home", [](QDir out) -> QCoro::Task<> {
    try {
        co_await Startup::initConfig();  // names and addresses; another scene may have done it
    } catch (const std::logic_error&) {
    }
    // Set before the first tr() call, since the texts below are looked up as each content struct
    // is filled in.
    I18N::setCurrentLocale(I18NLocale{QStringLiteral("en"), {}});
    const AboutContent about{Config::appName(), I18N::tr(QStringLiteral("Version")) + QStringLiteral(": ") + Config::appVersion(),
                             Provisioning::text("/copyright"), I18N::tr(QStringLiteral("OK"))};
    co_await shoot(QtHomeDialogs::buildAbout(about, {}, nullptr), out, QStringLiteral("about_dialog"));

    const ClearCacheContent clear{I18N::tr(QStringLiteral("Clear cache")),
                                  I18N::tr(QStringLiteral("The application will close, requiring a manual restart.")),
                                  I18N::tr(QStringLiteral("Cancel")), I18N::tr(QStringLiteral("Clear"))};
    co_await shoot(QtHomeDialogs::buildClearCache(clear, nullptr), out, QStringLiteral("clear_cache_dialog"));

    auto* notice = HomePage::buildMissingRuntimeNotice();
    // A window shown without a set size would take its size hint, so the picture's size is fixed
    // here.
    notice->resize(1380, 850);
    co_await shoot(notice, out, QStringLiteral("missing_runtime_notice"));

    auto* page = new QWidget();
    page->resize(900, 120);
    // The banner sits on a plain host widget of 900 by 120, and it is this host that shoot()
    // shows, grabs and deletes.
    new DevelopmentBanner(page);
    co_await shoot(page, out, QStringLiteral("development_banner"));
});
}  // namespace
