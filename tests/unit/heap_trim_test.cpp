#include "program/heap_trim.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/fresh_window_helper.h"

using namespace std::chrono_literals;

namespace {
class HeapTrimTest : public testing::Test {
protected:
    // Trimming empties held, so each later look needs a new amount set by the test.
    HeapTrim::Heap heap() {
        return {[this] { return held; }, [this] {
                    ++trims;
                    held = 0;
                }};
    }

    FreshWindowHelper fresh;
    ScopedManualClock clock;
    std::size_t held = 0;
    int trims = 0;
};

TEST_F(HeapTrimTest, TrimsAMomentAfterTheFirstPageIsShownThenWhenEnoughIsHeldFree) {
    HeapTrim::start(heap());
    clock.advance(1min);
    EXPECT_EQ(trims, 0) << "nothing before the first page is on screen";

    WindowHelper::mainWindow().shown.setValue(true);
    clock.advance(HeapTrim::kAfterFirstPage - 1ms);
    EXPECT_EQ(trims, 0) << "the page's first paints come first";
    clock.advance(1ms);
    // held is still 0, so the first trim does not depend on the amount.
    EXPECT_EQ(trims, 1);

    // A look finding little held free leaves it; a burst of page work is given back at the next look.
    held = HeapTrim::kWorthTrimming - 1;
    clock.advance(HeapTrim::kLook);
    EXPECT_EQ(trims, 1);
    held = 12 * 1024 * 1024;
    clock.advance(HeapTrim::kLook);
    EXPECT_EQ(trims, 2);
    EXPECT_EQ(held, 0u);
    // Exactly the threshold trims, one byte less did not.
    held = HeapTrim::kWorthTrimming;
    clock.advance(HeapTrim::kLook);
    EXPECT_EQ(trims, 3);
}
}  // namespace
