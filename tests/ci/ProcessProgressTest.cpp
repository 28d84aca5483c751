// What the start-up waits of the tests go by: a process that works, or whose child works, is getting on;
// one that sleeps, wakes only now and then or is stopped stands, and for longer at each look.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "tests/support/BackgroundProcess.h"
#include "tests/support/ProcessProgress.h"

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

}  // namespace
}  // namespace folivan::testing
