#include "core/event.h"

namespace {
// Carries the notifications. Every subscription is a queued connection with
// its subscriber as context: delivery waits for the event loop, keeps the
// order of publishing, and ends with the subscriber, pending ones included.
class Channel : public QObject {
    Q_OBJECT

signals:
    void published(const EventNotification& notification);
};

Channel& channel() {
    // Never destroyed: a subscriber may outlive anything that could own it.
    static auto* instance = new Channel();
    return *instance;
}
}  // namespace

QString toString(EventType type) {
    switch (type) {
        case EventType::about: return QStringLiteral("EventType.about");
        case EventType::clearCache: return QStringLiteral("EventType.clearCache");
        case EventType::loggedInWithThirdParty: return QStringLiteral("EventType.loggedInWithThirdParty");
    }
    return {};
}

void EventBus::fireEvent(EventNotification notification) { emit channel().published(notification); }

void EventBus::onEvent(QObject* context, Listener listener) {
    QObject::connect(&channel(), &Channel::published, context, std::move(listener), Qt::QueuedConnection);
}

#include "event.moc"
