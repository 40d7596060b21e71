#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/clock.h"
#include "base/logger_helper.h"
#include "desktop/system_tray_helper.h"
#include "program/startup.h"
#include "support/config_fixture.h"
#include "support/event_loop.h"
#include "support/fake_tray_manager.h"
#include "support/fake_window_manager.h"

namespace {
TEST(Startup, StartedMessage) {
    EXPECT_EQ(Startup::startedMessage(850), QStringLiteral("app started, cost: 850ms"));
    EXPECT_EQ(Startup::startedMessage(0), QStringLiteral("app started, cost: 0ms"));
}

TEST(Startup, HookTagsDiffer) { EXPECT_STRNE(Startup::kUiErrorTag, Startup::kMainContextErrorTag); }

using StartupComponents = ConfigFixture;

TEST_F(StartupComponents, ClearsCachesBeforeComponentsOpenThem) {
    FakeWindowManager window;
    FakeTrayManager tray;
    writeIni("[Main]\nClearCache=true\n");
    TestEnv::writeFile(supportDir() + QStringLiteral("/cache/old.db"), "x");
    TestEnv::writeFile(supportDir() + QStringLiteral("/webview/Cookies"), "x");
    Async::waitFor(Startup::initComponents());
    EXPECT_FALSE(QFileInfo::exists(supportDir() + QStringLiteral("/cache/old.db")));
    EXPECT_FALSE(QFileInfo::exists(supportDir() + QStringLiteral("/webview/Cookies")));
    EXPECT_TRUE(QFileInfo::exists(logger.filePath()));
    EXPECT_TRUE(logger.filePath().startsWith(QDir::toNativeSeparators(supportDir() + QStringLiteral("/logs/"))));
    EXPECT_EQ(readIni(), "\n[Main]\nClearCache = false\n");
    EXPECT_EQ(window.calls, (QStringList{"ensureInitialized", "waitUntilReadyToShow"}));
    EXPECT_EQ(tray.iconPath, SystemTrayHelper::kIconPath);
}

TEST(Async, SpawnedFailureReachesTheHook) {
    QStringList seen;
    Async::setUncaughtErrorHook([&](std::exception_ptr e) { seen << Async::describe(e); });
    ScopedManualClock clock;
    Async::spawn([]() -> QCoro::Task<> {
        co_await Clock::instance().sleep(std::chrono::seconds(8), nullptr);
        throw std::runtime_error("late failure");
    }());
    EXPECT_TRUE(seen.isEmpty());
    clock.advance(std::chrono::seconds(8));
    EXPECT_EQ(seen, QStringList{QStringLiteral("late failure")});
    Async::setUncaughtErrorHook(nullptr);
}

TEST(Async, WhenAllWaitsForEveryTaskAndRethrowsTheFirstFailure) {
    ScopedManualClock clock;
    std::vector<int> finished;
    auto step = [&](int id, int seconds, bool fail) -> QCoro::Task<> {
        co_await Clock::instance().sleep(std::chrono::seconds(seconds), nullptr);
        finished.push_back(id);
        if (fail) throw std::runtime_error("failed " + std::to_string(id));
    };
    std::vector<QCoro::Task<>> group;
    group.push_back(step(1, 3, true));
    group.push_back(step(2, 1, true));
    group.push_back(step(3, 2, false));
    std::optional<std::string> error;
    bool done = false;
    auto all = [&]() -> QCoro::Task<> {
        try {
            co_await Async::whenAll(std::move(group));
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
    }();
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(done);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(done);
    EXPECT_EQ(finished, (std::vector{2, 3, 1}));
    EXPECT_EQ(error, "failed 1");
}

TEST(ManualClock, RunsDueCallbacksInTimeOrder) {
    ManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    std::vector<int> order;
    clock.callLater(std::chrono::milliseconds(500), nullptr, [&] { order.push_back(500); });
    clock.callLater(std::chrono::milliseconds(10), nullptr, [&] {
        order.push_back(10);
        clock.callLater(std::chrono::milliseconds(10), nullptr, [&] { order.push_back(20); });
    });
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(order, (std::vector{10, 20}));
    EXPECT_EQ(clock.now().time(), QTime(0, 0, 0, 100));
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(order, (std::vector{10, 20, 500}));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(ManualClock, SkipsCallbacksWhoseContextIsGone) {
    ManualClock clock;
    bool ran = false;
    auto* context = new QObject;
    clock.callLater(std::chrono::seconds(1), context, [&] { ran = true; });
    delete context;
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(ran);
}

// The real clock: a sleep of an object that is gone never resumes; one without
// an object, or whose object lives, does.
TEST(Clock, SleepResumesOnlyWhileItsContextLives) {
    auto sleeper = [](QObject* context, bool& resumed) -> QCoro::Task<> {
        co_await Clock::instance().sleep(std::chrono::milliseconds(1), context);
        resumed = true;
    };
    bool goneResumed = false, keptResumed = false, freeResumed = false;
    auto* gone = new QObject;
    QObject kept;
    // Same delay, started first: it would be due before the other two.
    Async::spawn(sleeper(gone, goneResumed));
    Async::spawn(sleeper(&kept, keptResumed));
    Async::spawn(sleeper(nullptr, freeResumed));
    delete gone;
    ASSERT_TRUE(waitUntil([&] { return keptResumed && freeResumed; }));
    EXPECT_FALSE(goneResumed);
}
}  // namespace
