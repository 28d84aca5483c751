// The page screens' own work: the thumbnail a turned page gets (made from the processed A4 page at 300
// DPI, turned a quarter, encoded at 0.15 as the thumbnail file holds it); and the page library of a
// document of --size=N pages (200 unless given): its first build, from opening the screen until the
// tiles on screen show their pictures, later builds of the list on the document thread while the main
// thread serves the build's hops (wall time per build and the main thread's CPU time in it), and the
// process's peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/VisibleTiles.h"
#include "core/ThreadManager.h"
#include "library/CloudImageView.h"
#include "library/DisplayPageController.h"
#include "library/PageLibraryViewController.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/HeapGrowth.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/TestSandbox.h"

namespace {

// A page-like picture: white with grey lines of text and a little grain.
std::shared_ptr<platform::Image> page(int width, int height) {
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.mutablePixels() + static_cast<size_t>(y) * bitmap.bytesPerRow();
        bool textLine = (y / 40) % 2 == 1;
        for (int x = 0; x < width; ++x) {
            int grain = static_cast<int>(random() % 12);
            uint8_t value = static_cast<uint8_t>((textLine && (x / 90) % 3 != 2 ? 80 : 245) - grain);
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
            row[4 * x + 3] = 255;
        }
    }
    return std::make_shared<platform::Image>(bitmap);
}

void RotationThumbnailA4At300Dpi(benchmark::State& state) {
    auto picture = page(2480, 3508);
    auto file = folivan::CloudImageFile::initWithFileURL("/nonexistent/bench_thumbnail.jpg");
    file->setQuality(0.15f);
    for (auto _ : state) {
        file->setImage(folivan::DisplayPageController::rotatedThumbnail(picture, 90));
        benchmark::DoNotOptimize(file->data());
    }
}
BENCHMARK(RotationThumbnailA4At300Dpi)->Unit(benchmark::kMillisecond);

using folivan::DocumentStore;

using folivan::bench::runUntil;
using folivan::bench::threadSeconds;

int pageCount = 200;

void PageList(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("page-list-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    folivan::ThreadManager::start();
    auto local = DocumentStore::localInstance();
    runUntil([&] { return local->isReady(); });
    auto picture = platform::BitmapContext::render(240, 320, [](platform::BitmapContext& context) {
        context.fillEllipse({ -400, -400, 1000, 1000 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = platform::JpegCodec::encode(*picture, 0.15);
    auto document = local->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
    document->setDocumentName("Long document");
    for (int p = 0; p < pageCount; ++p)
        platform::writeFileAtomically(local->createNewPageForDocument(document)->thumbnailFileURL(), *jpeg);
    local->commitThread();
    auto uuid = document->documentUUID();

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 460));
    window->makeKeyAndVisible();
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    auto opened = std::chrono::steady_clock::now();
    auto pages = std::make_shared<folivan::PageLibraryViewController>();
    pages->setDocumentUUID(uuid);
    navigation->pushViewController(pages, false);
    runUntil([&] {
        return pages->buildsDone() > 0 && folivan::bench::visibleTilesShowPictures(*pages->thumbScroll());
    });
    state.counters["first_build_ms"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count() * 1e3;
    runUntil([&] { return pages->pendingBuilds() == 0; });
    runUntil([&] { return pages->thumbScroll()->openQueue()->operationCount() == 0; });

    double wall = 0, main = 0;
    for (auto _ : state) {
        int done = pages->buildsDone();
        auto start = std::chrono::steady_clock::now();
        double mainStart = threadSeconds();
        pages->updateView(false);
        runUntil([&] { return pages->buildsDone() > done; });
        main += threadSeconds() - mainStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double builds = static_cast<double>(state.iterations());
    state.counters["ms_per_build"] = wall * 1e3 / builds;
    state.counters["main_ms_per_build"] = main * 1e3 / builds;
    state.counters["peak_mb"] = folivan::bench::peakMegabytes();
    runUntil([&] { return pages->thumbScroll()->openQueue()->operationCount() == 0; });
    window.reset();
    navigation.reset();
    pages.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    std::filesystem::remove_all(home);
}
}  // namespace

int main(int argc, char** argv) {
    // As the application does.
    platform::growHeapInLargeSteps();
    folivan::bench::runSizedBenchmark(argc, argv, "PageList", pageCount, PageList, 5);
    return 0;
}
