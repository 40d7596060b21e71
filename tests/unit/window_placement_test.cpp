// Where the main window comes back: the fitting rule for kept places against
// the screens there are now, and the place kept in config.ini across starts.
#include "os/window_placement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/async.h"
#include "base/clock.h"
#include "desktop/window_helper.h"
#include "support/config_fixture.h"
#include "support/fake_window_manager.h"
#include "support/fresh_window_helper.h"

namespace {
const QSize kMinimum{1380, 850};
const QRect kPrimary{0, 0, 1920, 1040};  // a 1080-line screen with a 40-line panel
const QRect kRightScreen{1920, 0, 2560, 1440};

struct FitCase {
    const char* name;
    QRect kept;
    QList<QRect> screens;
    QRect primary;
    QMargins frame;
    QRect expected;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitWindowGeometry : public testing::TestWithParam<FitCase> {};

TEST_P(FitWindowGeometry, KeepsWhatFitsAndBringsTheRestToThePrimaryScreen) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fitWindowGeometry(c.kept, c.screens, c.primary, kMinimum, c.frame), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitWindowGeometry,
    testing::Values(
        FitCase{"on_the_primary_screen", {100, 50, 1400, 900}, {kPrimary}, kPrimary, {}, {100, 50, 1400, 900}},
        FitCase{"on_a_second_screen", {2500, 200, 1600, 1000}, {kPrimary, kRightScreen}, kPrimary, {},
                {2500, 200, 1600, 1000}},
        FitCase{"partly_past_the_edge_with_its_centre_on_screen", {-300, 100, 1400, 900}, {kPrimary}, kPrimary, {},
                {-300, 100, 1400, 900}},
        FitCase{"title_bar_above_the_screen", {100, -200, 1400, 900}, {kPrimary}, kPrimary, {1, 24, 1, 1},
                {100, 24, 1400, 900}},
        FitCase{"on_a_screen_left_of_the_primary", {-1800, 100, 1400, 900}, {kPrimary, {-1920, 0, 1920, 1080}},
                kPrimary, {}, {-1800, 100, 1400, 900}},
        FitCase{"on_a_screen_that_is_gone", {4000, 200, 1600, 1000}, {kPrimary}, kPrimary, {},
                {160, 20, 1600, 1000}},
        FitCase{"larger_than_its_screen", {0, 0, 2000, 1200}, {kPrimary}, kPrimary, {}, {0, 0, 1920, 1040}},
        FitCase{"larger_than_the_second_screen", {2000, 100, 2600, 1400}, {kPrimary, kRightScreen}, kPrimary, {},
                {0, 0, 1920, 1040}},
        FitCase{"gone_with_the_frame_counted", {4000, 200, 1400, 900}, {kPrimary}, kPrimary, {1, 24, 1, 1},
                {260, 81, 1400, 900}},
        FitCase{"larger_than_the_screen_with_the_frame_counted", {0, 0, 1920, 1040}, {kPrimary}, kPrimary,
                {1, 24, 1, 1}, {1, 24, 1918, 1015}},
        FitCase{"gone_with_the_primary_right_of_another", {5000, 300, 1400, 900},
                {{0, 0, 1920, 1080}, kRightScreen}, kRightScreen, {}, {2500, 270, 1400, 900}},
        FitCase{"primary_smaller_than_the_minimum_keeps_the_top_left_reachable", {3000, 0, 1400, 900},
                {{0, 0, 1280, 720}}, QRect(0, 0, 1280, 720), {}, {0, 0, 1380, 850}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

class KeptPlacement : public ConfigFixture {
protected:
    void run(QCoro::Task<> task) {
        Async::spawn(std::move(task));
        QCoreApplication::processEvents();
    }

    FreshWindowHelper fresh;
    // The fade that a restore starts ticks only when the test moves this
    // clock: on a busy machine a real 10 ms tick lands among the calls checked.
    ScopedManualClock clock;
    FakeWindowManager window;
};

TEST_F(KeptPlacement, ReadsOnlyAWholeGeometry) {
    const struct {
        const char* lines;
        std::optional<WindowPlacement> expected;
    } cases[] = {
        {"", std::nullopt},
        {"WindowGeometry = 100,50,1400,900\n", WindowPlacement{{100, 50, 1400, 900}, false}},
        {"WindowGeometry = -1800, 20, 1400, 900\nWindowMaximized = true\n",
         WindowPlacement{{-1800, 20, 1400, 900}, true}},
        {"WindowGeometry = 100,50,1400,900\nWindowMaximized = TRUE\n", WindowPlacement{{100, 50, 1400, 900}, false}},
        {"WindowGeometry = 100,50,1400\n", std::nullopt},
        {"WindowGeometry = 100,50,1400,900,1\n", std::nullopt},
        {"WindowGeometry = a,b,c,d\n", std::nullopt},
        {"WindowGeometry = 100,50,0,900\n", std::nullopt},
        {"WindowGeometry = 100,50,-1400,900\n", std::nullopt},
        {"WindowGeometry = 2147483000,0,1400,900\n", std::nullopt},
        {"WindowGeometry = 100,50,1400,2147483647\n", std::nullopt},
        {"WindowMaximized = true\n", std::nullopt},
    };
    for (const auto& c : cases) {
        restartConfig();
        writeIni(QByteArray("[Main]\n") + c.lines);
        init();
        EXPECT_EQ(WindowHelper::keptPlacement(), c.expected) << c.lines;
    }
}

TEST_F(KeptPlacement, TheLaunchWindowIsNeverKept) {
    init();
    window.currentPlacement = WindowPlacement{{300, 200, 600, 400}, false};
    WindowHelper::keepPlacement();
    EXPECT_FALSE(readIni().contains("WindowGeometry")) << readIni().toStdString();
}

TEST_F(KeptPlacement, TheMainWindowIsKeptAndComesBackThereAtTheNextStart) {
    init();
    run(WindowHelper::restoreWindow());
    EXPECT_EQ(window.calls.last(), "center") << "the first start centres";

    window.currentPlacement = WindowPlacement{{-1700, 40, 1500, 950}, true};
    WindowHelper::keepPlacement();
    const QByteArray written = readIni();
    EXPECT_TRUE(written.contains("\nWindowGeometry = -1700,40,1500,950\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nWindowMaximized = true\n")) << written.toStdString();

    restartConfig();
    init();
    FreshWindowHelper nextStart;
    window.calls.clear();
    run(WindowHelper::restoreWindow());
    EXPECT_EQ(window.calls, (QStringList{"setResizable(true)", "setMinimizable(true)", "setMaximizable(true)",
                                         "setOpacity(0)", "setSize(1380x850)", "setMinimumSize(1380x850)",
                                         "setPlacement(-1700,40 1500x950 maximized)"}));
}
}  // namespace
