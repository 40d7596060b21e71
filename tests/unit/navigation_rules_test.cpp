// One view's navigation rules: what goes through unasked, and the opener's
// own navigation after a window request. The home page's address policy is
// walked through its controller (home_page_controller_test).
#include <gtest/gtest.h>

#include "base/clock.h"
#include "web_shell/navigation_rules.h"

namespace {
const QUrl kWindowAddress(QStringLiteral("https://accounts.google.test/o/oauth2/auth"));

NavigationAction mainFrame(const QUrl& url) { return {url, true}; }

// Asks nobody: the home page's policy takes no decision.
const NavigationRules::HomeDecision noHomeDecision;

TEST(NavigationRules, ASubFrameAndTheHostsOwnLoadAreNotPutToTheHomePage) {
    NavigationRules rules;
    int asked = 0;
    const NavigationRules::HomeDecision askHome = [&]() -> std::optional<NavigationActionPolicy> {
        ++asked;
        return NavigationActionPolicy::cancel;
    };
    rules.hostWillLoad();
    EXPECT_EQ(rules.decide({kWindowAddress, false}, askHome), NavigationActionPolicy::allow);
    // The pop-up's first main-frame load is still the host's own, once.
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), askHome), NavigationActionPolicy::allow);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), askHome), NavigationActionPolicy::cancel);
    EXPECT_EQ(asked, 1);
}

TEST(NavigationRules, TheOpenersNavigationRightAfterItsWindowRequestIsCancelledOnce) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::cancel);
    EXPECT_FALSE(rules.skipNextNavigation());
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
}

// A person who opened a window and later clicks a link to the same address
// in the main view goes there.
TEST(NavigationRules, APersonsLaterClickToTheWindowsAddressGoesThrough) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(rules.skipNextNavigation());
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
    EXPECT_FALSE(rules.skipNextNavigation());
}

TEST(NavigationRules, TheProgramsOwnLoadEndsTheSkip) {
    ScopedManualClock clock;
    NavigationRules rules;
    rules.windowOpened(kWindowAddress);
    rules.programWillLoad();
    EXPECT_EQ(rules.decide(mainFrame(kWindowAddress), noHomeDecision), NavigationActionPolicy::allow);
}

TEST(NavigationRules, ADownloadsResponseGoesThrough) {
    for (const char* url : {"blob:https://app.lumora.test/6f1c", "https://app.lumora.test/file.csv", "data:,x"})
        EXPECT_EQ(NavigationRules::responsePolicy({QUrl(QString::fromUtf8(url)), {}, {}}),
                  NavigationActionPolicy::allow)
            << url;
}
}  // namespace
