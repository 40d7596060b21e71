// One view's navigation rules: what goes through unasked, and the opener's
// own navigation after a window request. The home page's address policy is
// walked through its controller (home_page_controller_test).
#include <gtest/gtest.h>

#include "global/clock.h"
#include "helpers/navigation_rules.h"

namespace {
const QUrl kWindowAddress(QStringLiteral("https://accounts.google.test/o/oauth2/auth"));

NavigationAction mainFrame(const QUrl& url) { return {url, true}; }

TEST(NavigationRules, ASubFrameIsNeverJudgedAndLeavesTheHostsLoadPending) {
    NavigationRules rules;
    rules.hostWillLoad();
    EXPECT_FALSE(rules.isJudged({kWindowAddress, false}));
    // The pop-up's first main-frame load is still the host's own, once.
    EXPECT_FALSE(rules.isJudged(mainFrame(kWindowAddress)));
    EXPECT_TRUE(rules.isJudged(mainFrame(kWindowAddress)));
}

TEST(NavigationRules, TheOpenersNavigationRightAfterItsWindowRequestIsCancelledOnce) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(rules.undecided(mainFrame(kWindowAddress)), NavigationActionPolicy::cancel);
    EXPECT_FALSE(rules.skipNextNavigation());
    EXPECT_EQ(rules.undecided(mainFrame(kWindowAddress)), NavigationActionPolicy::allow);
}

// A person who opened a window and later clicks a link to the same address
// in the main view goes there.
TEST(NavigationRules, APersonsLaterClickToTheWindowsAddressGoesThrough) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(rules.skipNextNavigation());
    EXPECT_EQ(rules.undecided(mainFrame(kWindowAddress)), NavigationActionPolicy::allow);
    EXPECT_FALSE(rules.skipNextNavigation());
}

TEST(NavigationRules, TheProgramsOwnLoadEndsTheSkip) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    rules.programWillLoad();
    EXPECT_EQ(rules.undecided(mainFrame(kWindowAddress)), NavigationActionPolicy::allow);
}
}  // namespace
