// The watchdog in a process of its own (it watches the one main loop for good): a main loop held for
// longer than the limit is reported with the main thread's own stack, and its return is reported too.
#include "platform/foundation/MainLoopWatchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

// Named so that its frame can be looked for in the stack printed.
__attribute__((noinline)) void holdTheMainLoop() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

TEST(MainLoopWatchdogTest, AStuckMainLoopIsReportedWithTheMainThreadsStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MainLoopWatchdog::start(0.5);
            RunLoop::main().perform(holdTheMainLoop);
            RunLoop::main().runFor(2.5);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "Main loop stuck for [0-9.]+ s(.|\n)*Main thread stack:(.|\n)*Main loop turned again after [0-9.]+ s");
}

TEST(MainLoopWatchdogTest, ALoopThatTurnsIsNotReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MainLoopWatchdog::start(0.5);
            for (int i = 0; i < 10; ++i)
                RunLoop::main().perform([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            RunLoop::main().runFor(1.5);
            std::fputs("done\n", stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "^done\n$");
}

}  // namespace
}  // namespace platform
