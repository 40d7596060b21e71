// The page zoom's steps: a browser's, from 25 % to 500 %, from any level.
#include "engine/page_zoom.h"

#include <gtest/gtest.h>

namespace {
TEST(ZoomLevels, StepsGoFromOneBrowserLevelToTheNext) {
    const struct {
        int from, in, out;
    } cases[] = {
        {100, 110, 90}, {90, 100, 80},  {25, 33, 25},   {33, 50, 25},   {500, 500, 400}, {400, 500, 300},
        {67, 75, 50},   {175, 200, 150}, {105, 110, 100}, {24, 25, 25}, {501, 500, 500}, {260, 300, 250},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZoomLevels::zoomedIn(c.from), c.in) << c.from;
        EXPECT_EQ(ZoomLevels::zoomedOut(c.from), c.out) << c.from;
    }
}

TEST(ZoomLevels, EveryStepIsReachedBothWays) {
    int level = 100;
    while (ZoomLevels::zoomedOut(level) != level) level = ZoomLevels::zoomedOut(level);
    std::vector<int> seen{level};
    while (ZoomLevels::zoomedIn(level) != level) seen.push_back(level = ZoomLevels::zoomedIn(level));
    EXPECT_EQ(seen, std::vector<int>(ZoomLevels::kSteps.begin(), ZoomLevels::kSteps.end()));
    EXPECT_EQ(seen.front(), 25);
    EXPECT_EQ(seen.back(), 500);
}

TEST(ZoomLevels, AKeptLevelIsAWholePercentWithinTheSteps) {
    const struct {
        const char* text;
        int percent;
    } cases[] = {
        {"125", 125}, {" 90 ", 90}, {"25", 25}, {"500", 500}, {"105", 105}, {"", 100},
        {"24", 100},  {"501", 100}, {"1.5", 100}, {"abc", 100}, {"-110", 100}, {"110%", 100},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomLevels::fromText(QString::fromUtf8(c.text)), c.percent) << c.text;
}
}  // namespace
