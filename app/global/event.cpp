#include "global/event.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <map>

namespace {
std::map<int, EventBus::Listener>& listeners() {
    static std::map<int, EventBus::Listener> map;
    return map;
}
int nextId = 1;
}  // namespace

QString toString(EventType type) {
    switch (type) {
        case EventType::about: return QStringLiteral("EventType.about");
        case EventType::clearCache: return QStringLiteral("EventType.clearCache");
        case EventType::loggedInWithThirdParty: return QStringLiteral("EventType.loggedInWithThirdParty");
    }
    return {};
}

void EventBus::fireEvent(EventNotification notification) {
    if (listeners().empty()) return;
    std::vector<int> audience;
    for (const auto& [id, listener] : listeners()) audience.push_back(id);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [audience = std::move(audience), notification = std::move(notification)] {
            for (int id : audience) {
                auto it = listeners().find(id);
                if (it != listeners().end()) it->second(notification);
            }
        },
        Qt::QueuedConnection);
}

int EventBus::onEvent(Listener listener) {
    const int id = nextId++;
    listeners().emplace(id, std::move(listener));
    return id;
}

void EventBus::cancel(int subscription) { listeners().erase(subscription); }
