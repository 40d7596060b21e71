#pragma once
// The program's one publish-and-subscribe channel. Delivery is deferred to a
// later turn of the event loop and keeps the publishing order; what is
// published while nobody listens is dropped.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

enum class EventType { about, clearCache, loggedInWithThirdParty };

// "EventType.about" and so on.
QString toString(EventType type);

struct EventNotification {
    EventType type;
    std::optional<QVariantMap> data;
};

class EventBus {
public:
    using Listener = std::function<void(const EventNotification&)>;

    static void fireEvent(EventNotification notification);
    // Calls `listener` with each notification published from now on, for as
    // long as `context` exists.
    static void onEvent(QObject* context, Listener listener);
};
