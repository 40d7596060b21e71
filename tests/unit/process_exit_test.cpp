#include "os/process_exit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
TEST(ProcessExitDeathTest, WithoutAnEventLoopEndsTheProcessAtOnceWithTheCode) {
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

// The loop is left with the code for the closing steps; when they hang, the
// hard bound still ends the process with that code.
TEST(ProcessExitDeathTest, LeavesTheEventLoopAndEndsAHungCloseWithTheCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, [] { ProcessExit::exit(5); });
            const int code = QCoreApplication::exec();
            std::fprintf(stderr, "left the loop with %d", code);
            std::fflush(stderr);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));  // a closing step that never ends
        },
        testing::ExitedWithCode(5), "left the loop with 5");
}
}  // namespace
