// A first page that cannot reach the service: the retry waits of 5, 10, 30
// and then 60 seconds on the manual clock, and the home page controller
// showing its notice and loading the page again through the main view.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "base/clock.h"
#include "home/controller.h"
#include "home/retry_schedule.h"
#include "support/config_fixture.h"
#include "support/event_loop.h"
#include "support/fake_home_dialogs.h"
#include "support/fake_web_view.h"

namespace {
using namespace std::chrono_literals;

// Seconds after the last failure at which the next attempt falls due.
TEST(RetrySchedule, WaitsGrowFiveTenThirtyThenEveryMinute) {
    ScopedManualClock clock;
    int attempts = 0;
    RetrySchedule schedule([&] { ++attempts; });
    const std::chrono::seconds expected[] = {5s, 10s, 30s, 60s, 60s, 60s};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(schedule.failed(), expected[i]);
        EXPECT_TRUE(schedule.waiting());
        clock.advance(expected[i] - 1s);
        EXPECT_EQ(attempts, static_cast<int>(i)) << "tried before its time";
        clock.advance(1s);
        EXPECT_EQ(attempts, static_cast<int>(i) + 1) << "not tried when due";
        EXPECT_FALSE(schedule.waiting());
    }
    clock.advance(10min);
    EXPECT_EQ(attempts, static_cast<int>(std::size(expected))) << "tried again without a failure";
}

TEST(RetrySchedule, RetryNowDropsTheTimedAttemptAndStartsOver) {
    ScopedManualClock clock;
    int attempts = 0;
    RetrySchedule schedule([&] { ++attempts; });
    schedule.failed();
    clock.advance(5s);
    schedule.failed();  // 10 s now
    clock.advance(3s);
    schedule.retryNow();
    EXPECT_EQ(attempts, 2);
    clock.advance(20s);
    EXPECT_EQ(attempts, 2) << "the dropped attempt ran";
    // The waits start over at the shortest.
    EXPECT_EQ(schedule.failed(), 5s);
    clock.advance(5s);
    EXPECT_EQ(attempts, 3);
}

TEST(RetrySchedule, StopDropsTheTimedAttempt) {
    ScopedManualClock clock;
    int attempts = 0;
    RetrySchedule schedule([&] { ++attempts; });
    schedule.failed();
    schedule.stop();
    EXPECT_FALSE(schedule.waiting());
    clock.advance(10min);
    EXPECT_EQ(attempts, 0);
}

class UnreachableHome : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        init();
        controller = std::make_unique<HomePageController>(std::make_shared<FakeDialogs>());
        viewController = std::make_unique<WebViewController>(controller.get(), WebViewRole::mainView);
        viewController->onWebViewCreated(&view);
        controller->onWebViewCreated(viewController.get());
    }
    void TearDown() override {
        viewController.reset();
        controller.reset();
        ConfigFixture::TearDown();
    }
    // The view's events for one load of `url`, as the engine reports them.
    void load(const QUrl& url, std::optional<WebResourceError> failure = std::nullopt) {
        emit view.viewEvents.loadStarted(url);
        if (failure)
            emit view.viewEvents.loadFailed({url, "GET", true}, *failure);
        else
            emit view.viewEvents.loadStopped(url);
        drainEvents();
    }
    // The addresses the host loaded in the view after `seconds` more.
    std::vector<QUrl> loadedAfter(int seconds) {
        view.loaded.clear();
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1s);
            drainEvents();
        }
        return view.loaded;
    }

    const QUrl home{QStringLiteral("https://app.lumora.test/app/recents?lang=en")};
    const WebResourceError refused{WebResourceErrorType::other, QStringLiteral("net::ERR_CONNECTION_REFUSED"), true};
    ScopedManualClock clock;
    std::unique_ptr<HomePageController> controller;
    FakeWebView view;
    std::unique_ptr<WebViewController> viewController;
};

// Each way the first page fails without reaching the service.
class UnreachableFirstPage : public UnreachableHome, public testing::WithParamInterface<WebResourceError> {};

TEST_P(UnreachableFirstPage, NoticeShowsAndThePageIsTriedAgainUntilItLoads) {
    const WebResourceError failure = GetParam();
    load(home, failure);
    EXPECT_TRUE(controller->isUnreachable.value());
    EXPECT_FALSE(controller->isLoading.value()) << "the launch screen would stay over the notice";
    EXPECT_TRUE(loadedAfter(4).empty());
    EXPECT_EQ(loadedAfter(1), std::vector<QUrl>{home});
    // It fails again: the next try waits longer.
    load(home, failure);
    EXPECT_TRUE(controller->isUnreachable.value());
    EXPECT_TRUE(loadedAfter(9).empty());
    EXPECT_EQ(loadedAfter(1), std::vector<QUrl>{home});
    // The service answers: the notice goes, nothing more is tried.
    load(home);
    EXPECT_FALSE(controller->isUnreachable.value());
    EXPECT_TRUE(loadedAfter(120).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnreachableFirstPage,
    testing::Values(WebResourceError{WebResourceErrorType::other, QStringLiteral("refused"), true},
                    WebResourceError{WebResourceErrorType::hostLookupFailed, QStringLiteral("no name"), true},
                    WebResourceError{WebResourceErrorType::notConnectedToInternet, QStringLiteral("offline"), true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(UnreachableHome, RetryLoadsAtOnceAndStartsTheWaitsOver) {
    load(home, refused);
    loadedAfter(5);
    load(home, refused);  // 10 s now
    view.loaded.clear();
    controller->retry();
    drainEvents();
    EXPECT_EQ(view.loaded, std::vector<QUrl>{home});
    load(home, refused);
    EXPECT_EQ(loadedAfter(5), std::vector<QUrl>{home}) << "the waits did not start over";
}

// While the notice is up, a retry that fails some other way (a load the
// network's return cancelled, a certificate the half-up network mangled) keeps
// the tries going.
TEST_F(UnreachableHome, AnotherFailureWhileTheNoticeIsUpKeepsTrying) {
    load(home, refused);
    EXPECT_EQ(loadedAfter(5), std::vector<QUrl>{home});
    load(home, WebResourceError{WebResourceErrorType::cancelled, QStringLiteral("net::ERR_ABORTED"), false});
    EXPECT_TRUE(controller->isUnreachable.value());
    EXPECT_EQ(loadedAfter(10), std::vector<QUrl>{home}) << "the tries stopped";
    load(home);
    EXPECT_FALSE(controller->isUnreachable.value());
}

// A try the network's return overtakes: the older load is cancelled after the
// newer one started, and the newer one's success still ends the notice.
TEST_F(UnreachableHome, ANewerLoadSucceedsAfterTheOlderOneWasCancelled) {
    load(home, refused);
    const QUrl older{QStringLiteral("https://app.lumora.test/app/recents?lang=en&try=1")};
    emit view.viewEvents.loadStarted(older);
    emit view.viewEvents.loadStarted(home);
    emit view.viewEvents.loadFailed({older, "GET", true},
                                    {WebResourceErrorType::cancelled, QStringLiteral("net::ERR_ABORTED"), false});
    emit view.viewEvents.loadStopped(home);
    drainEvents();
    EXPECT_FALSE(controller->isUnreachable.value());
    EXPECT_TRUE(loadedAfter(120).empty()) << "a page that loaded is not tried again";
}

// Once a page has loaded, a failure is left to the page and the cache.
TEST_F(UnreachableHome, NoNoticeAfterAPageLoadedOrForOtherFailures) {
    load(home);
    load(home, refused);
    EXPECT_FALSE(controller->isUnreachable.value());
    EXPECT_TRUE(loadedAfter(120).empty());
}

TEST_F(UnreachableHome, NoNoticeForAFailureThatReachedTheServer) {
    load(home, WebResourceError{WebResourceErrorType::other, QStringLiteral("net::ERR_CERT_AUTHORITY_INVALID"), false});
    EXPECT_FALSE(controller->isUnreachable.value());
    EXPECT_TRUE(loadedAfter(120).empty());
    // The user's own Retry does nothing without the notice.
    controller->retry();
    EXPECT_TRUE(view.loaded.empty());
}
}  // namespace
