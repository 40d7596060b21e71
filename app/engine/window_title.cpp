#include "engine/window_title.h"

#include <QCoreApplication>
#include <QEvent>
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

namespace {
// Puts the page's title on the view's window, now and whenever either changes.
class TitleFollower : public QObject {
public:
    explicit TitleFollower(QWebEngineView* view) : QObject(view), _view(view) {
        connect(view->page(), &QWebEnginePage::titleChanged, this, &TitleFollower::_apply);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _view && event->type() == QEvent::ParentChange) _apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void _apply() {
        // A view on its own is no window's content yet.
        if (_view->isWindow()) return;
        _view->window()->setWindowTitle(
            windowTitleFor(_view->page()->title(), _view->page()->url(), QCoreApplication::applicationName()));
    }

    QWebEngineView* _view;
};
}  // namespace

void followPageTitle(QWebEngineView* view) { new TitleFollower(view); }
