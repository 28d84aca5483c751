// One layout pass of the thumbnail grid over 1,000 tiles in date order, run off the main thread as the
// screens run it while the main thread turns its loop: wall time per pass, and the main thread's CPU time
// per tile spent in the pass's hops.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::ThumbnailScroll;

constexpr int tileCount = 1000;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs work on a worker while the main loop serves its hops.
void offMain(const std::function<void()>& work) {
    std::atomic<bool> done{ false };
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) platform::RunLoop::main().runFor(0.001, true);
    worker.join();
}

std::shared_ptr<ThumbnailScroll> filledGrid() {
    auto grid = ThumbnailScroll::make({ 0, 0, 768, 1024 });
    offMain([&] {
        auto section = grid->sectionForKey("localdocuments", true);
        for (int i = 0; i < tileCount; ++i) {
            auto tile = section->buttonForKey("doc" + std::to_string(i), true);
            // About two years of documents, newest first.
            tile->setLastModified(1736942400u - static_cast<std::uint64_t>(i) * 60000u);
        }
        grid->updateLocations(false);
    });
    return grid;
}

void LayoutPass1000Tiles(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("thumbnail-grid-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    auto grid = filledGrid();
    double wall = 0, main = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double mainStart = threadSeconds();
        offMain([&] { grid->updateLocations(false); });
        main += threadSeconds() - mainStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double passes = static_cast<double>(state.iterations());
    state.counters["ms_per_pass"] = wall * 1e3 / passes;
    state.counters["main_us_per_tile"] = main * 1e6 / passes / tileCount;
    state.counters["month_labels"] = static_cast<double>(grid->monthLabels().size());
    grid.reset();
    platform::RunLoop::main().runFor(0.5);
    std::filesystem::remove_all(home);
}
BENCHMARK(LayoutPass1000Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
