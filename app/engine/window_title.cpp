#include "engine/window_title.h"

#include <QCoreApplication>
#include <QWebEnginePage>

#include "engine/web_engine_view.h"

QString windowTitleFor(const QString& title, const QUrl& pageUrl, const QString& programName) {
    const QString shown = title.trimmed();
    if (shown.isEmpty()) return programName;
    // The forms the engine writes an address in when it stands for the title.
    for (const QString& address : {pageUrl.toString(), pageUrl.toDisplayString()}) {
        if (address.isEmpty()) continue;
        if (shown == address) return programName;
        // Without its scheme (Qt 6.8 drops https:// as well as http://).
        if ((pageUrl.scheme() == u"http" || pageUrl.scheme() == u"https") &&
            pageUrl.scheme() + QStringLiteral("://") + shown == address)
            return programName;
    }
    return shown;
}

void followPageTitle(WebEngineView* view) {
    // Whenever the title or the view's window changes; a view on its own is
    // no window's content yet.
    const auto apply = [view] {
        if (view->isWindow()) return;
        view->window()->setWindowTitle(
            windowTitleFor(view->page()->title(), view->page()->url(), QCoreApplication::applicationName()));
    };
    QObject::connect(view->page(), &QWebEnginePage::titleChanged, view, apply);
    QObject::connect(view, &WebEngineView::parentChanged, view, apply);
}
