/*
 * Checks a value holder that tells its callbacks about changes: a set reaches observers only when
 * the value differs, and each observer is tied to a QObject whose destruction ends its calls.
 */
#include "foundation/observable.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

namespace {
TEST(Observable, TellsEachObserverOfChangesOnly) {
    Observable<double> progress{0.0};
    QObject context;
    std::vector<double> seen;
    progress.observe(&context, [&](double v) { seen.push_back(v); });
    progress.observe(&context, [&](double v) { seen.push_back(-v); });

    progress.set(0.57);
    // Setting the same value again adds nothing to seen, so two changes and two observers give
    // four entries, in registration order.
    progress.set(0.57);
    progress.set(1.0);
    EXPECT_EQ(seen, (std::vector<double>{0.57, -0.57, 1.0, -1.0}));
    EXPECT_EQ(progress.value(), 1.0);
}

TEST(Observable, ForgetsObserversWhoseContextIsGone) {
    Observable<bool> loading{true};
    auto context = std::make_unique<QObject>();
    int calls = 0;
    loading.observe(context.get(), [&](bool) { ++calls; });
    loading.set(false);
    context.reset();
    loading.set(true);
    EXPECT_EQ(calls, 1);
}

TEST(Observable, AnObserverMayDestroyAnotherContextWhileBeingTold) {
    Observable<int> value{0};
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    int secondCalls = 0;
    // The second context dies during the round that would have reached it.
    value.observe(first.get(), [&](int) { second.reset(); });
    value.observe(second.get(), [&](int) { ++secondCalls; });
    value.set(1);
    EXPECT_EQ(secondCalls, 0);
}
}  // namespace
