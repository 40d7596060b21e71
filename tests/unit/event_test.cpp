/*
 * Checks that a fired event reaches its subscribers when the event loop turns and not inside
 * fireEvent(), in firing order and with its data. Every subscription is tied to a QObject and
 * lives no longer than it does. The callbacks write into locals of the test, which drainEvents()
 * fills before the final expectation reads them.
 */
#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "support/event_loop.h"

#include "core/event.h"

namespace {
TEST(EventBus, DeliversLaterAndInOrder) {
    std::vector<EventType> seen;
    QObject subscriber;
    EventBus::onEvent(&subscriber, [&](const EventNotification& n) { seen.push_back(n.type); });
    EventBus::fireEvent({EventType::about, {}});
    EventBus::fireEvent({EventType::about, {}});
    EventBus::fireEvent({EventType::clearCache, {}});
    EXPECT_TRUE(seen.empty());  // not inside the publishing call
    drainEvents();
    EXPECT_EQ(seen, (std::vector{EventType::about, EventType::about, EventType::clearCache}));
}

// Who hears an event is settled when it is fired: the subscription below exists before the loop
// runs and still gets nothing.
TEST(EventBus, DropsWhatNobodyHears) {
    EventBus::fireEvent({EventType::about, {}});
    std::vector<EventType> seen;
    QObject subscriber;
    EventBus::onEvent(&subscriber, [&](const EventNotification& n) { seen.push_back(n.type); });
    drainEvents();
    EXPECT_TRUE(seen.empty());
}

TEST(EventBus, EveryListenerGetsTheData) {
    QStringList a, b;
    QObject first, second;
    // Dereferencing n.data relies on the event being fired with a map, as below; the tests that
    // fire with {} don't touch it.
    EventBus::onEvent(&first, [&](const EventNotification& n) { a << n.data->value("state").toString(); });
    EventBus::onEvent(&second, [&](const EventNotification& n) { b << n.data->value("state").toString(); });
    EventBus::fireEvent({EventType::loggedInWithThirdParty, QVariantMap{{QStringLiteral("state"), QStringLiteral("s1")}}});
    drainEvents();
    EXPECT_EQ(a, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(b, QStringList{QStringLiteral("s1")});
}

// A subscription ends with its subscriber, even for what was already on its way.
TEST(EventBus, SubscriberGoneHearsNothingPending) {
    int heard = 0;
    auto subscriber = std::make_unique<QObject>();
    EventBus::onEvent(subscriber.get(), [&](const EventNotification&) { ++heard; });
    EventBus::fireEvent({EventType::about, {}});
    subscriber.reset();
    drainEvents();
    EXPECT_EQ(heard, 0);
}

TEST(EventType, TextForm) {
    EXPECT_EQ(toString(EventType::about), QStringLiteral("EventType.about"));
    EXPECT_EQ(toString(EventType::loggedInWithThirdParty), QStringLiteral("EventType.loggedInWithThirdParty"));
}
}  // namespace
