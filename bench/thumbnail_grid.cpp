// The thumbnail grid at a size (--size=N tiles in date order, about two a day, each of 1 to 5 pictures,
// each picture its own file, in a 768 x 1024 grid), run from a worker as the screens run it while the main
// thread turns its loop: the first fill and pass until the tiles on screen show their pictures; a later pass
// (wall time, and the main thread's CPU time in its hops); scrolling down a screenful (the main thread's CPU
// time); the process's peak memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/VisibleTiles.h"
#include "library/CloudImageView.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/HeapGrowth.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Window.h"
#include "storage/CloudImageFile.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::ThumbnailScroll;
using folivan::bench::runUntil;
using folivan::bench::secondsSince;
using folivan::bench::threadSeconds;
using Clock = std::chrono::steady_clock;

int tileCount = 1000;

// Runs work on a worker while the main loop serves its hops.
void offMain(const std::function<void()>& work) {
    std::atomic<bool> done{ false };
    std::thread worker([&] {
        work();
        done = true;
    });
    runUntil([&] { return done.load(); });
    worker.join();
}

void ThumbnailGrid(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("thumbnail-grid-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    auto picture = platform::BitmapContext::render(90, 120, [](platform::BitmapContext& context) {
        context.fillEllipse({ -200, -200, 500, 500 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = *platform::JpegCodec::encode(*picture, 0.15);
    // Each page has its own file, as in a library.
    for (int i = 0; i < tileCount; ++i)
        for (int page = 0; page <= i % 5; ++page)
            platform::writeFileAtomically(
                home + "/doc" + std::to_string(i) + "-" + std::to_string(page) + ".jpg", jpeg);
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();

    for (auto _ : state) {
        auto grid = ThumbnailScroll::make({ 0, 0, 768, 1024 });
        window->addSubview(grid);
        auto start = Clock::now();
        offMain([&] {
            auto section = grid->sectionForKey("localdocuments", true);
            for (int i = 0; i < tileCount; ++i) {
                std::string key = "doc" + std::to_string(i);
                auto tile = section->buttonForKey(key, true);
                tile->setLastModified(1736942400u - static_cast<std::uint64_t>(i) * 43200u);
                std::vector<std::shared_ptr<folivan::CloudImageFile>> files;
                for (int page = 0; page <= i % 5; ++page) {
                    auto file = folivan::CloudImageFile::initWithFileURL(home + "/" + key + "-" +
                                                                         std::to_string(page) + ".jpg");
                    file->setPageUUID(key + "-" + std::to_string(page));
                    files.push_back(file);
                }
                // Its pictures open when it enters the window of rows, as the library's tiles do.
                tile->setCloudImages(files);
            }
            grid->updateLocations(false);
        });
        runUntil([&] { return folivan::bench::visibleTilesShowPictures(*grid); });
        state.counters["first_pass_ms"] = secondsSince(start) * 1e3;

        constexpr int passes = 5;
        start = Clock::now();
        double mainStart = threadSeconds();
        for (int i = 0; i < passes; ++i) offMain([&] { grid->updateLocations(false); });
        state.counters["main_ms_per_pass"] = (threadSeconds() - mainStart) * 1e3 / passes;
        state.counters["pass_ms"] = secondsSince(start) * 1e3 / passes;

        const auto& scroll = grid->scroll();
        double screen = scroll->bounds().height(), main = 0;
        int screenfuls = 0;
        for (; screenfuls < 10; ++screenfuls) {
            double y = scroll->contentOffset().y + screen;
            if (y + screen > scroll->contentSize().height) break;
            mainStart = threadSeconds();
            scroll->setContentOffset({ 0, y });
            window->layoutIfNeeded();
            main += threadSeconds() - mainStart;
            runUntil([&] { return folivan::bench::visibleTilesShowPictures(*grid); });
        }
        state.counters["scroll_main_ms"] = screenfuls ? main * 1e3 / screenfuls : 0;
        state.counters["month_labels"] = static_cast<double>(grid->monthLabels().size());
        state.counters["peak_mb"] = folivan::bench::peakMegabytes();
        runUntil([&] { return grid->openQueue()->operationCount() == 0; });
        grid->removeFromSuperview();
        grid.reset();
        platform::RunLoop::main().runFor(0.5);
    }
    window.reset();
    std::filesystem::remove_all(home);
}

}  // namespace

int main(int argc, char** argv) {
    // As the application does.
    platform::growHeapInLargeSteps();
    folivan::bench::runSizedBenchmark(argc, argv, "ThumbnailGrid", tileCount, ThumbnailGrid, 1);
    return 0;
}
