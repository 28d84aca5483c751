#pragma once
// What the benchmarks that measure growth share: the size a run is made at (the command line's
// "--size=N", taken out before Google Benchmark reads the rest), the process's peak memory, the main
// thread's CPU time, and a main loop turned until a condition holds.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "bench/BenchmarkRun.h"
#include "platform/foundation/RunLoop.h"

namespace folivan::bench {

// The value of "--size=N" (which is removed from the arguments), or fallback.
inline int takeSize(int& argc, char** argv, int fallback) {
    int size = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) != 0) continue;
        size = std::max(0, std::atoi(argv[i] + 7));
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return size;
}

// The most resident memory the process has had, in megabytes.
inline double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall seconds since start.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void runUntil(const std::function<bool()>& done) {
    while (!done()) platform::RunLoop::main().runFor(0.001, true);
    noteProgress();
}

// Runs one benchmark made at the command line's size (size keeps it, for the benchmark to read), named
// after it: "name/size", in milliseconds of wall time, iterations times. Returns the exit status.
inline int runSizedBenchmark(int argc, char** argv, const std::string& name, int& size,
                             void (*function)(benchmark::State&), int iterations) {
    size = takeSize(argc, argv, size);
    benchmark::RegisterBenchmark((name + "/" + std::to_string(size)).c_str(), function)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
    return runBenchmarks(argc, argv);
}

}  // namespace folivan::bench
