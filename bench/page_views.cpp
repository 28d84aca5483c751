// The page screens: the page library's build of a 200-page document's list on the document thread, from
// the request to its end while the main thread serves the build's hops (wall time per build and the main
// thread's CPU time in it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "bench/BenchmarkRun.h"
#include "core/ThreadManager.h"
#include "library/PageLibraryViewController.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentStore;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void runUntil(const std::function<bool()>& done) {
    while (!done()) platform::RunLoop::main().runFor(0.001, true);
}

void PageListBuildOf200Pages(benchmark::State& state) {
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
    for (int p = 0; p < 200; ++p)
        platform::writeFileAtomically(local->createNewPageForDocument(document)->thumbnailFileURL(), *jpeg);
    local->commitThread();
    auto uuid = document->documentUUID();

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 460));
    window->makeKeyAndVisible();
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    auto pages = std::make_shared<folivan::PageLibraryViewController>();
    pages->setDocumentUUID(uuid);
    navigation->pushViewController(pages, false);
    runUntil([&] { return pages->pendingBuilds() == 0 && pages->buildsDone() > 0; });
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
    runUntil([&] { return pages->thumbScroll()->openQueue()->operationCount() == 0; });
    window.reset();
    navigation.reset();
    pages.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    std::filesystem::remove_all(home);
}
BENCHMARK(PageListBuildOf200Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runBenchmarks(argc, argv);
    return 0;
}
