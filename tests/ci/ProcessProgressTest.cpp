// What the start-up waits of the tests go by: a process that works, or whose child works, is getting on;
// one that sleeps, wakes only now and then or is stopped stands, and for longer at each look.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include "tests/support/BackgroundProcess.h"
#include "tests/support/ProcessProgress.h"
#include "tests/support/ProgressBound.h"

namespace folivan::testing {
namespace {

struct ProgressCase {
    const char* name;
    const char* script;
    bool stopped;
    bool stands;
};

void PrintTo(const ProgressCase& process, std::ostream* out) { *out << process.name; }

class ProcessProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProcessProgressTest, StandsOnlyWhileNothingOfItWorks) {
    BackgroundProcess process;
    ASSERT_TRUE(process.start({ "sh", "-c", GetParam().script }));
    if (GetParam().stopped) ::kill(process.pid(), SIGSTOP);
    ProcessProgress progress(process.pid());
    // Twenty looks a tenth of a second apart, and up to ten seconds for a standing process to be seen so:
    // the shell's own start is work.
    double standing = 0, longest = 0;
    for (int look = 0; look < 100; ++look) {
        standing = progress.standingFor();
        longest = std::max(longest, standing);
        if (look >= 20 && (!GetParam().stands || standing > 1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (GetParam().stands) {
        EXPECT_GT(standing, 1);
    } else {
        EXPECT_LT(longest, 0.5);
    }
    // The whole group goes, the child of the shell too.
    ::kill(-process.pid(), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Processes, ProcessProgressTest,
    ::testing::Values(ProgressCase{ "Working", "while :; do :; done", false, false },
                      ProgressCase{ "WithAWorkingChild", "sh -c 'while :; do :; done'; :", false, false },
                      ProgressCase{ "Sleeping", "sleep 60", false, true },
                      ProgressCase{ "WakingNowAndThen", "while :; do sleep 0.2; done", false, true },
                      ProgressCase{ "Stopped", "while :; do :; done", true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A wait in the test's own process: the waiting thread spins, which is no work of what it waits for; a
// thread that works holds the bound off for as long as it works, and a second after it stops the bound is
// passed.
TEST(ProgressBoundTest, AWaitInTheTestsOwnProcessFollowsItsOtherThreads) {
    using Clock = std::chrono::steady_clock;
    auto secondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::atomic<bool> working{ true };
    const auto started = Clock::now();
    std::thread worker([&] {
        while (secondsSince(started) < 2.5) {
        }
        working = false;
    });
    ProgressBound bound(1);
    while (!bound.passed() && secondsSince(started) < 20) {
    }
    const bool workedTillPassed = working;
    const double passedAfter = secondsSince(started);
    worker.join();
    EXPECT_FALSE(workedTillPassed) << "passed after " << passedAfter << " s while a thread worked";
    // From the last look that saw the work, which may come a look or two before its end.
    EXPECT_GT(passedAfter, 3) << "the bound counts from the work's end";
    EXPECT_LT(passedAfter, 10);
}

}  // namespace
}  // namespace folivan::testing
