/*
 * Wraps each engine notification in a PageNotification and hands it, with ownership, to one
 * presenter shared by the whole process. What the presenter reports goes straight to the engine's
 * object, and the engine's closed signal comes back as closedByPage.
 */
#include "engine/page_notification.h"

#include <QWebEngineNotification>
#include <QWebEngineProfile>

namespace {
PageNotification::Presenter& presenter() {
    static PageNotification::Presenter current;
    return current;
}
}  // namespace

PageNotification::PageNotification(std::unique_ptr<QWebEngineNotification> notification)
    : _notification(std::move(notification)) {
    connect(_notification.get(), &QWebEngineNotification::closed, this,
            &PageNotification::closedByPage);
}

// Defined here because the header only declares QWebEngineNotification, and unique_ptr needs the
// full type to delete it.
PageNotification::~PageNotification() = default;

QString PageNotification::title() const { return _notification->title(); }
QString PageNotification::body() const { return _notification->message(); }
QImage PageNotification::icon() const { return _notification->icon(); }
QUrl PageNotification::origin() const { return _notification->origin(); }

bool PageNotification::replaces(const PageNotification& earlier) const {
    // The engine's own test would join every untagged notification of an origin.
    return !_notification->tag().isEmpty() && _notification->matches(earlier._notification.get());
}

void PageNotification::shown() const { _notification->show(); }
void PageNotification::clicked() const { _notification->click(); }
void PageNotification::closedOnDesktop() const { _notification->close(); }

// The parameter hides the function of that name; `::` reaches the function.
void PageNotification::setPresenter(Presenter presenter) { ::presenter() = std::move(presenter); }

void PageNotification::presentFrom(QWebEngineProfile& profile) {
    // Captures nothing: the presenter is looked up per notification, so it may be set after the
    // profile.
    profile.setNotificationPresenter([](std::unique_ptr<QWebEngineNotification> notification) {
        if (presenter()) presenter()(std::make_unique<PageNotification>(std::move(notification)));
    });
}
