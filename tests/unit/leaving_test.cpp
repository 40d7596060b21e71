// Every way of ending goes through the page's leave: who is asked, what a
// user's "stay" keeps, and a signal that comes while the page waits for the user.
#include <QCoro/QCoroSignal>
#include <QObject>
#include <gtest/gtest.h>
#include <vector>

#include "base/clock.h"
#include "os/leaving.h"
#include "support/event_loop.h"
#include "support/process_exit_recorder.h"

namespace {
// The page's answer, given when the test says so.
class PendingAnswer : public QObject {
    Q_OBJECT
public:
    // The waiting leave goes on from the event loop.
    void give(bool left) {
        emit given(left);
        drainEvents();
    }
signals:
    void given(bool left);
};

QCoro::Task<bool> waitForAnswer(PendingAnswer* answer) { co_return co_await qCoro(answer, &PendingAnswer::given); }

class LeavingTest : public testing::Test {
protected:
    void SetUp() override {
        id = Leaving::setStep([this](Leaving::Ask ask) {
            asks.push_back(ask);
            return waitForAnswer(&answer);
        });
    }
    void TearDown() override {
        // No leave of this test waits on into the next one.
        if (Leaving::leaving()) answer.give(false);
        Leaving::clearStep(id);
    }

    ProcessExitRecorder exits;
    PendingAnswer answer;
    std::vector<Leaving::Ask> asks;
    int id = 0;
};

TEST_F(LeavingTest, EndsOnlyOnceThePageHasLeft) {
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    EXPECT_EQ(asks, std::vector{Leaving::Ask::user});
    EXPECT_TRUE(exits.codes.empty());
    EXPECT_TRUE(Leaving::leaving());
    answer.give(true);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_FALSE(Leaving::leaving());
}

TEST_F(LeavingTest, UserWhoStaysKeepsTheProgramAndMayCloseAgain) {
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    answer.give(false);
    EXPECT_TRUE(exits.codes.empty());
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    EXPECT_EQ(asks.size(), 2u);
    answer.give(true);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
}

// A signal while the page asks the user: the question is answered "leave"
// and the leave under way still gets its time for the page's saves.
TEST_F(LeavingTest, SignalWhileThePageAsksTheUserLeavesWithoutCuttingTheSavesShort) {
    Leaving::clearStep(id);
    int stops = 0;
    id = Leaving::setStep(
        [this](Leaving::Ask ask) {
            asks.push_back(ask);
            return waitForAnswer(&answer);
        },
        [&stops] { ++stops; });
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);  // a second click: one question is enough
    EXPECT_EQ(asks.size(), 1u);
    Leaving::exitAfterLeaving(0, Leaving::Ask::nobody);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(exits.codes.empty()) << "ended before the page's saves";
    Leaving::exitAfterLeaving(0, Leaving::Ask::nobody);
    EXPECT_EQ(stops, 1);
    answer.give(true);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
}

// Even a page that said "stay" just then does not keep a signalled program.
TEST_F(LeavingTest, SignalWhileThePageAsksEndsEvenIfThePageStays) {
    bool stayed = false;
    Leaving::exitAfterLeaving(0, Leaving::Ask::user, [&stayed] { stayed = true; });
    Leaving::exitAfterLeaving(0, Leaving::Ask::nobody);
    answer.give(false);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_FALSE(stayed);
}

// A page whose leave never ends holds a signalled end only for its bound.
TEST_F(LeavingTest, SignalWhileThePageAsksEndsAfterTheBoundAtTheLatest) {
    ScopedManualClock clock;
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    Leaving::exitAfterLeaving(0, Leaving::Ask::nobody);
    clock.advance(Leaving::kBound);
    EXPECT_TRUE(exits.codes.empty());
    clock.advance(Leaving::kBound);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
}

TEST_F(LeavingTest, UserWhoStaysRunsTheStayStep) {
    bool stayed = false;
    Leaving::exitAfterLeaving(0, Leaving::Ask::user, [&stayed] { stayed = true; });
    answer.give(false);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(exits.codes.empty());
}

TEST_F(LeavingTest, SignalAsksNobody) {
    Leaving::exitAfterLeaving(0, Leaving::Ask::nobody);
    EXPECT_EQ(asks, std::vector{Leaving::Ask::nobody});
    answer.give(true);
    EXPECT_EQ(exits.codes, std::vector<int>{0});
}

TEST_F(LeavingTest, WithoutAPageTheEndIsImmediate) {
    Leaving::clearStep(id);
    Leaving::exitAfterLeaving(3, Leaving::Ask::user);
    EXPECT_EQ(exits.codes, std::vector<int>{3});
    EXPECT_TRUE(asks.empty());
}

TEST_F(LeavingTest, AnOlderViewsClearingLeavesTheNewerStep) {
    const int newer = Leaving::setStep([](Leaving::Ask) -> QCoro::Task<bool> { co_return false; });
    Leaving::clearStep(id);
    Leaving::exitAfterLeaving(0, Leaving::Ask::user);
    EXPECT_TRUE(exits.codes.empty());
    Leaving::clearStep(newer);
}
}  // namespace

#include "leaving_test.moc"
