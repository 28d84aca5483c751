#pragma once
// What every benchmark program does around its measurements: the log and console lines go nowhere, so
// that writing them is not what is measured; and a watchdog stops a program that makes no progress, with
// the stack of each of its threads on the console, so that a hang met once in many runs says what waits
// on what.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace folivan::bench {

inline std::atomic<std::int64_t> lastProgress{ 0 };

inline std::int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A wait that has met its condition, or a step done: the watchdog's clock starts again.
inline void noteProgress() { lastProgress = steadySeconds(); }

// Writes every thread's stack to console (a debugger attached to this process) and aborts.
[[noreturn]] inline void dumpStacksAndAbort(int console, std::int64_t stalledSeconds) {
    std::string message = "benchmark: no progress for " + std::to_string(stalledSeconds) +
                          " s; the stacks of its threads follow\n";
    (void)!::write(console, message.data(), message.size());
    // The debugger is this process's child, which may not trace its parent unless allowed to.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    std::string pid = std::to_string(::getpid());
    pid_t debugger = ::fork();
    if (debugger == 0) {
        ::dup2(console, STDOUT_FILENO);
        ::dup2(console, STDERR_FILENO);
        ::execlp("gdb", "gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt", nullptr);
        ::_exit(127);
    }
    if (debugger > 0) ::waitpid(debugger, nullptr, 0);
    std::abort();
}

// Watches from a thread of its own: FOLIVAN_BENCH_STALL_SECONDS (300 unless set) without progress stops
// the program.
inline void startWatchdog(int console) {
    const char* setting = std::getenv("FOLIVAN_BENCH_STALL_SECONDS");
    std::int64_t bound = setting ? std::atoll(setting) : 300;
    if (bound <= 0) return;
    noteProgress();
    std::thread([console, bound] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::int64_t stalled = steadySeconds() - lastProgress.load();
            if (stalled >= bound) dumpStacksAndAbort(console, stalled);
        }
    }).detach();
}

// Silences the console; returns a descriptor of the console as it was.
inline int silenceConsole() {
    std::fflush(stderr);
    int console = ::dup(STDERR_FILENO);
    int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    return console;
}

// Reports as the command line asks, counts each benchmark's end as progress and notes whether one
// stopped with an error.
class ProgressReporter : public benchmark::BenchmarkReporter {
public:
    explicit ProgressReporter(benchmark::BenchmarkReporter* display) : m_display(display) {}
    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        noteProgress();
        for (const Run& run : runs) m_failed = m_failed || run.error_occurred;
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }
    bool failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter* m_display;
    bool m_failed = false;
};

// Runs the benchmarks the command line selects, with the console silenced and the watchdog on; the
// program's exit status: 1 when a benchmark stopped with an error.
inline int runBenchmarks(int argc, char** argv) {
    // A user's library is on disk, not in memory where the tests keep their sandboxes: the figures are the
    // disk's unless FOLIVAN_TEST_FOLDER names another place.
    ::setenv("FOLIVAN_TEST_FOLDER", std::filesystem::temp_directory_path().c_str(), 0);
    startWatchdog(silenceConsole());
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    ProgressReporter reporter(display.get());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

}  // namespace folivan::bench
