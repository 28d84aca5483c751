#include "platform/foundation/MainLoopWatchdog.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

constexpr double beatSeconds = 0.1;
constexpr int stackSignal = SIGUSR2;

std::atomic<double> lastBeat{ 0 };
std::atomic<bool> ending{ false };

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs on the main thread, interrupted where it stands: only async-signal-safe calls.
void printStack(int) {
    void* frames[64];
    int count = backtrace(frames, 64);
    static const char heading[] = "Main thread stack:\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

}  // namespace

void MainLoopWatchdog::startIfAsked() {
    const char* asked = std::getenv("FOLIVAN_WATCHDOG");
    if (asked && *asked && std::string(asked) != "0") start(2.0);
}

void MainLoopWatchdog::start(double seconds) {
    static std::atomic<bool> started{ false };
    if (started.exchange(true)) return;
    // backtrace() loads its unwinder on first use, which is not safe inside a signal handler.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = printStack;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(stackSignal, &action, nullptr);
    lastBeat = steadySeconds();
    // The timer lives as long as the main loop; the block only stamps the time.
    static auto beat = RunLoop::main().schedule(beatSeconds, true, [] { lastBeat = steadySeconds(); });
    pthread_t mainThread = pthread_self();
    BackgroundThreads::start(
        [mainThread, seconds] {
            bool stuck = false;
            double since = 0;
            for (;;) {
                {
                    BackgroundThreads::IdleWait idle;
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                // An ending process stops turning its main loop on purpose.
                if (ending) return;
                double beat = lastBeat.load(), stood = steadySeconds() - beat;
                if (!stuck && stood > seconds) {
                    stuck = true;
                    since = beat;
                    Console::write(format("Main loop stuck for %.1f s", stood));
                    pthread_kill(mainThread, stackSignal);
                } else if (stuck && beat > since) {
                    stuck = false;
                    Console::write(format("Main loop turned again after %.1f s", beat - since));
                }
            }
        },
        [] { ending = true; });
}

}  // namespace platform
