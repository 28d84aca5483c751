// The library screen's rebuild over 1,000 one-page documents, half of them in the iCloud store, from the
// request to "Processing thumbnails done" while the main thread serves the rebuild's hops: wall time per
// rebuild and the main thread's CPU time in it. And the backdrop picture of a tablet library (768 x 1024)
// showing 12 stacks of 5 pictures, drawn on the main thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "bench/BenchmarkRun.h"
#include "core/Device.h"
#include "core/ThreadManager.h"
#include "library/DocumentLibraryViewController.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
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

constexpr int documentCount = 1000;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void runUntil(const std::function<bool()>& done) {
    while (!done()) platform::RunLoop::main().runFor(0.001, true);
}

void fill(const std::shared_ptr<DocumentStore>& store, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        auto document = store->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
        document->setDocumentName("Document " + std::to_string(i));
        store->createNewPageForDocument(document);
        document->setLastModified(1736942400 - static_cast<std::int64_t>(i) * 60000);
    }
    store->commitThread();
}

void Rebuild1000DocumentsHalfInICloud(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("library-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    std::string container = home + "/container";
    platform::makeDirectories(container);
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "icloud_container", container } }),
                                  platform::Sandbox::configurationPath());
    folivan::ThreadManager::start();
    auto local = DocumentStore::localInstance();
    auto cloud = DocumentStore::cloudInstance();
    runUntil([&] { return local->isReady() && cloud && cloud->isReady(); });
    fill(local, 0, documentCount / 2);
    fill(cloud, documentCount / 2, documentCount / 2);

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto library = std::make_shared<folivan::DocumentLibraryViewController>();
    window->setRootViewController(std::make_shared<platform::NavigationController>(library));
    runUntil([&] { return library->pendingRebuilds() == 0 && library->rebuildsDone() > 0; });

    double wall = 0, main = 0;
    for (auto _ : state) {
        int done = library->rebuildsDone();
        auto start = std::chrono::steady_clock::now();
        double mainStart = threadSeconds();
        library->setNeedsReload();
        library->updateView(false);
        runUntil([&] { return library->rebuildsDone() > done; });
        main += threadSeconds() - mainStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double rebuilds = static_cast<double>(state.iterations());
    state.counters["ms_per_rebuild"] = wall * 1e3 / rebuilds;
    state.counters["main_ms_per_rebuild"] = main * 1e3 / rebuilds;
    window.reset();
    library.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    std::filesystem::remove_all(home);
}
BENCHMARK(Rebuild1000DocumentsHalfInICloud)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Backdrop768x1024Of12StacksOf5(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("library-backdrop-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    auto saved = platform::DeviceProfile::current();
    auto profile = saved;
    profile.model = "iPad3,4";
    profile.idiom = platform::DeviceProfile::Idiom::Tablet;
    profile.screenSize = std::pair{ 768.0, 1024.0 };
    platform::DeviceProfile::setCurrent(profile);
    folivan::Device::detectDevice();
    folivan::ThreadManager::start();
    auto local = DocumentStore::localInstance();
    runUntil([&] { return local->isReady(); });
    auto picture = platform::BitmapContext::render(180, 240, [](platform::BitmapContext& context) {
        context.fillEllipse({ -400, -400, 1000, 1000 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = platform::JpegCodec::encode(*picture, 0.9);
    for (int i = 0; i < 12; ++i) {
        auto document = local->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
        document->setDocumentName("Document " + std::to_string(i));
        for (int p = 0; p < 5; ++p)
            platform::writeFileAtomically(local->createNewPageForDocument(document)->thumbnailFileURL(),
                                          *jpeg);
        document->setLastModified(1736942400 - static_cast<std::int64_t>(i) * 60000);
    }
    local->commitThread();

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto library = std::make_shared<folivan::DocumentLibraryViewController>();
    window->setRootViewController(std::make_shared<platform::NavigationController>(library));
    runUntil([&] { return library->pendingRebuilds() == 0 && library->rebuildsDone() > 0; });
    runUntil([&] { return library->thumbScroll()->openQueue()->operationCount() == 0; });
    platform::RunLoop::main().runFor(0.2);

    double main = 0;
    for (auto _ : state) {
        double mainStart = threadSeconds();
        benchmark::DoNotOptimize(library->backdropImage(platform::InterfaceOrientation::Portrait));
        main += threadSeconds() - mainStart;
    }
    state.counters["main_ms_per_backdrop"] = main * 1e3 / static_cast<double>(state.iterations());
    window.reset();
    library.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    platform::DeviceProfile::setCurrent(saved);
    folivan::Device::detectDevice();
    std::filesystem::remove_all(home);
}
BENCHMARK(Backdrop768x1024Of12StacksOf5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runBenchmarks(argc, argv);
    return 0;
}
