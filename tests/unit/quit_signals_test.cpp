// Log-out, Ctrl+C and a closed terminal reach the event loop as a call.
#include "os/quit_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "support/event_loop.h"

namespace {
class QuitSignalsTest : public testing::TestWithParam<int> {};

TEST_P(QuitSignalsTest, SignalArrivesOnTheEventLoop) {
    std::vector<int> received;
    QuitSignals::install([&](int signal) { received.push_back(signal); });
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_TRUE(received.empty()) << "nothing runs inside the signal handler";
    EXPECT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{GetParam()});
    QuitSignals::install(nullptr);
}

TEST(QuitSignals, BurstWhileTheLoopIsBusyNeitherBlocksNorIsLost) {
    std::vector<int> received;
    QuitSignals::install([&](int signal) { received.push_back(signal); });
    // Far more than the socket holds; a blocking write would hang here.
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), SIGTERM);
    QuitSignals::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });
}  // namespace
