#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/event_loop.h"

#include "global/event.h"

namespace {
TEST(EventBus, DeliversLaterAndInOrder) {
    std::vector<EventType> seen;
    const int id = EventBus::onEvent([&](const EventNotification& n) { seen.push_back(n.type); });
    EventBus::fireEvent({EventType::about, {}});
    EventBus::fireEvent({EventType::about, {}});
    EventBus::fireEvent({EventType::clearCache, {}});
    EXPECT_TRUE(seen.empty());  // not inside the publishing call
    drainEvents();
    EXPECT_EQ(seen, (std::vector{EventType::about, EventType::about, EventType::clearCache}));
    EventBus::cancel(id);
}

TEST(EventBus, DropsWhatNobodyHears) {
    EventBus::fireEvent({EventType::about, {}});
    std::vector<EventType> seen;
    const int id = EventBus::onEvent([&](const EventNotification& n) { seen.push_back(n.type); });
    drainEvents();
    EXPECT_TRUE(seen.empty());
    EventBus::cancel(id);
}

TEST(EventBus, EveryListenerGetsTheData) {
    QStringList a, b;
    const int first = EventBus::onEvent([&](const EventNotification& n) { a << n.data->value("state").toString(); });
    const int second = EventBus::onEvent([&](const EventNotification& n) { b << n.data->value("state").toString(); });
    EventBus::fireEvent({EventType::loggedInWithThirdParty, QVariantMap{{QStringLiteral("state"), QStringLiteral("s1")}}});
    drainEvents();
    EXPECT_EQ(a, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(b, QStringList{QStringLiteral("s1")});
    EventBus::cancel(first);
    EventBus::cancel(second);
}

TEST(EventBus, CancelledListenerHearsNothingPending) {
    int heard = 0;
    const int id = EventBus::onEvent([&](const EventNotification&) { ++heard; });
    EventBus::fireEvent({EventType::about, {}});
    EventBus::cancel(id);
    drainEvents();
    EXPECT_EQ(heard, 0);
}

TEST(EventType, TextForm) {
    EXPECT_EQ(toString(EventType::about), QStringLiteral("EventType.about"));
    EXPECT_EQ(toString(EventType::loggedInWithThirdParty), QStringLiteral("EventType.loggedInWithThirdParty"));
}
}  // namespace
