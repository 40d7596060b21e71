#include "platform/process_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {
TEST(ProcessExitDeathTest, EndsTheProcessAtOnceWithTheCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fputs("before", stderr);
            ProcessExit::exit(0);
            std::fputs(" after", stderr);
            std::abort();
        },
        testing::ExitedWithCode(0), "^before$");
    EXPECT_EXIT(ProcessExit::exit(3), testing::ExitedWithCode(3), "");
}
}  // namespace
