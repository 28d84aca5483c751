#pragma once
// What every benchmark program does around its measurements: the log and console lines go nowhere, so
// that writing them is not what is measured.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace folivan::bench {

inline void silenceConsole() {
    std::fflush(stderr);
    int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
}

// Runs the benchmarks the command line selects, with the console silenced.
inline void runBenchmarks(int argc, char** argv) {
    silenceConsole();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

}  // namespace folivan::bench
