#include "desktop/window_helper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "base/async.h"
#include "base/clock.h"
#include "core/config.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"

using namespace std::chrono_literals;

namespace {
class WindowHelperTest : public testing::Test {
protected:
    // Starts a task and lets its first steps run.
    static void run(QCoro::Task<> task) {
        Async::spawn(std::move(task));
        QCoreApplication::processEvents();
    }

    FreshWindowHelper fresh;
    ScopedManualClock clock;
    FakeWindowManager window;
};

TEST_F(WindowHelperTest, InitConfiguresTheLaunchWindowAndRevealsIt500MsAfterReady) {
    run(WindowHelper::init());

    EXPECT_EQ(window.calls, (QStringList{"ensureInitialized", "waitUntilReadyToShow"}));
    ASSERT_TRUE(window.readyOptions);
    EXPECT_EQ(window.readyOptions->size, QSize(600, 400));
    EXPECT_EQ(window.readyOptions->minimumSize, QSize(600, 400));
    EXPECT_TRUE(window.readyOptions->center);
    EXPECT_FALSE(window.readyOptions->skipTaskbar);

    window.calls.clear();
    window.becomeReady();
    EXPECT_EQ(window.calls, (QStringList{"setResizable(false)", "setMinimizable(false)",
                                         "setMaximizable(false)"}));

    clock.advance(499ms);
    EXPECT_EQ(window.calls.size(), 3);
    clock.advance(1ms);
    EXPECT_EQ(window.calls.mid(3), (QStringList{"setOpacity(1)", "focus"}));
}

TEST_F(WindowHelperTest, RestoreAppliesTheMainGeometryOnceAndFadesInOverFiftySteps) {
    run(WindowHelper::restoreWindow());
    EXPECT_TRUE(WindowHelper::restored());
    EXPECT_EQ(
        window.calls,
        (QStringList{"setResizable(true)", "setMinimizable(true)", "setMaximizable(true)",
                     "setOpacity(0)", "setSize(1380x850)", "setMinimumSize(1380x850)", "center"}));

    // The home screen is rebuilt often: later calls change nothing, even mid-fade.
    clock.advance(100ms);
    window.calls.clear();
    window.opacities.clear();
    run(WindowHelper::restoreWindow());
    EXPECT_TRUE(window.calls.isEmpty());

    clock.advance(1s);
    ASSERT_EQ(window.opacities.size(), 41u);  // ticks 11 to 50, then the final 1.0
    EXPECT_NEAR(window.opacities.front(), 0.2, 1e-9);
    EXPECT_NEAR(window.opacities[39], 0.98, 1e-9);
    EXPECT_EQ(window.opacities.back(), 1.0);
    EXPECT_EQ(window.calls.back(), "focus");
    EXPECT_EQ(window.calls.count("focus"), 1);
    EXPECT_EQ(clock.pending(), 0u) << "the fade timer stops";
}

TEST_F(WindowHelperTest, FadeInRaisesOpacityByOneStepPerTenMilliseconds) {
    run(WindowHelper::restoreWindow());
    window.opacities.clear();

    clock.advance(10ms);
    EXPECT_EQ(window.opacities, (std::vector<double>{0.0}));
    clock.advance(9ms);
    EXPECT_EQ(window.opacities.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(window.opacities.size(), 2u);
    EXPECT_DOUBLE_EQ(window.opacities[1], 0.02);

    clock.advance(480ms);  // tick 50 sets 0.98
    EXPECT_EQ(window.opacities.size(), 50u);
    EXPECT_FALSE(window.calls.contains("focus"));
    EXPECT_FALSE(WindowHelper::mainWindow().shown.value());
    clock.advance(10ms);  // tick 51 finds 1.0 and ends the fade
    EXPECT_EQ(window.opacities.back(), 1.0);
    EXPECT_TRUE(window.calls.contains("focus"));
    // Told only after the focus, whose raise would cover a dialog opened before.
    EXPECT_TRUE(WindowHelper::mainWindow().shown.value());
}

// A first load that finishes before the launch reveal is due: the reveal
// must not interrupt the fade, so every opacity the window is given, from
// the launch window to the faded-in main window, is at least the one before.
class FastFirstLoadTest : public WindowHelperTest, public testing::WithParamInterface<std::chrono::milliseconds> {};

TEST_P(FastFirstLoadTest, OpacityNeverGoesDownAndEndsAtOne) {
    run(WindowHelper::init());
    const bool readyFirst = GetParam() > 0ms;  // 0: loaded before the window manager said ready
    if (readyFirst) window.becomeReady();
    clock.advance(GetParam());
    run(WindowHelper::restoreWindow());
    if (!readyFirst) window.becomeReady();
    for (int i = 0; i < 200; ++i) clock.advance(5ms);  // a second in steps smaller than a fade tick

    ASSERT_FALSE(window.opacities.empty());
    for (std::size_t i = 1; i < window.opacities.size(); ++i)
        EXPECT_GE(window.opacities[i], window.opacities[i - 1]) << "opacity went down at step " << i;
    EXPECT_EQ(window.opacities.front(), 0.0);
    EXPECT_EQ(window.opacities.back(), 1.0);
    EXPECT_EQ(window.calls.count("focus"), 1) << "the reveal focused too";
    // The launch window's locks never land on the main window.
    EXPECT_GT(window.calls.lastIndexOf("setResizable(true)"), window.calls.lastIndexOf("setResizable(false)"));
    EXPECT_TRUE(WindowHelper::mainWindow().shown.value());
    EXPECT_EQ(clock.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(LoadTimes, FastFirstLoadTest, testing::Values(0ms, 10ms, 250ms, 495ms, 499ms));

TEST_F(WindowHelperTest, ShowWindowAsksTheWindowManagerToShow) {
    WindowHelper::showWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.calls, QStringList{"show"});
}

struct LaunchImageCase {
    const char* language;
    const char* image;
};

class LaunchImageTest : public testing::TestWithParam<LaunchImageCase> {
protected:
    void TearDown() override { Config::setIniConfig(QStringLiteral("Language"), QString()); }
};

TEST_P(LaunchImageTest, OnlyChineseSimplifiedGetsTheChineseImage) {
    Config::setIniConfig(QStringLiteral("Language"), QString::fromLatin1(GetParam().language));
    EXPECT_EQ(WindowHelper::launchImagePath(),
              QStringLiteral(":/assets/images/launch/%1.jpg").arg(QLatin1String(GetParam().image)));
}

INSTANTIATE_TEST_SUITE_P(Languages, LaunchImageTest,
                         testing::Values(LaunchImageCase{"ChineseSimplified", "zh"},
                                         LaunchImageCase{"ChineseTraditional", "en"},
                                         LaunchImageCase{"English", "en"},
                                         LaunchImageCase{"Japanese", "en"}));
}  // namespace
