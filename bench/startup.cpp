// The application's launch in a sandbox holding --size=N documents (as the library benchmark makes them;
// 0 for an empty library), in a process that did not fill the library, as a user launches it, while the
// page warp's set-up begins in the background as the application starts it: from the delegate's making
// to the camera screen on show with the main thread through with what the launch queued for it
// (launch_ms), and to the local store ready, its file checked and its start-up maintenance done
// (ready_ms). Compare a run at a size with one at 0. Repetitions launch anew on the same library, in a
// process that has launched before (its libraries loaded, its caches warm): compare first runs, or the
// runs of separate processes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/AppDelegate.h"
#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/FilledLibrary.h"
#include "core/ThreadManager.h"
#include "imaging/PageProcessingTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HeapGrowth.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"

namespace {

using folivan::DocumentStore;
using folivan::bench::runUntil;
using folivan::bench::secondsSince;

int documentCount = 0;
std::unique_ptr<folivan::bench::FilledLibrary> library;

void Launch(benchmark::State& state) {
    library->use();
    if (!library->error().empty()) {
        state.SkipWithError(library->error().c_str());
        return;
    }
    folivan::ThreadManager::start();

    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // As the application does, the page warp's set-up starts once the camera is on show.
        folivan::AppDelegate::Services services;
        services.makeQueues = [] { folivan::PageProcessingTask::prepareTextureMapper(); };
        auto delegate = std::make_shared<folivan::AppDelegate>(std::move(services));
        delegate->didFinishLaunching(platform::Application::shared());
        bool launchQueueRan = false;
        platform::DispatchQueue::main().async([&] { launchQueueRan = true; });
        runUntil([&] {
            return launchQueueRan && delegate->window() && delegate->window()->findView("Take photo");
        });
        state.counters["launch_ms"] = secondsSince(start) * 1e3;
        if (!folivan::bench::becomesReady(DocumentStore::localInstance())) {
            state.SkipWithError("the library did not become ready within 60 s");
            break;
        }
        state.counters["ready_ms"] = secondsSince(start) * 1e3;
        state.counters["peak_mb"] = folivan::bench::peakMegabytes();
        delegate.reset();
        platform::RunLoop::main().runFor(0.5);
    }
    // The process's destructors must not run under a set-up still under way.
    folivan::PageProcessingTask::prepareTextureMapper().wait();
    DocumentStore::forgetInstances();
}

}  // namespace

int main(int argc, char** argv) {
    // As the application does.
    platform::growHeapInLargeSteps();
    documentCount = folivan::bench::takeSize(argc, argv, documentCount);
    library = std::make_unique<folivan::bench::FilledLibrary>("startup-bench", documentCount);
    folivan::bench::runSizedBenchmark(argc, argv, "Launch", documentCount, Launch, 1);
    library.reset();
    return 0;
}
