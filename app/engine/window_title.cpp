#include "engine/window_title.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

QString windowTitleFor(const QString& title, const QUrl& pageUrl, const QString& programName) {
    const QString shown = title.trimmed();
    if (shown.isEmpty()) return programName;
    // The forms the engine writes an address in when it stands for the title.
    for (const QString& address : {pageUrl.toString(), pageUrl.toDisplayString()}) {
        if (address.isEmpty()) continue;
        if (shown == address) return programName;
        if (pageUrl.scheme() == u"http" && QStringLiteral("http://") + shown == address) return programName;
    }
    return shown;
}

void followPageTitle(QWebEngineView* view) {
    QObject::connect(view->page(), &QWebEnginePage::titleChanged, view, [view](const QString& title) {
        view->window()->setWindowTitle(
            windowTitleFor(title, view->page()->url(), QCoreApplication::applicationName()));
    });
}
