// The application's launch in a sandbox holding --size=N documents (as the library benchmark makes them;
// 0 for an empty library), in a process that did not fill the library, as a user launches it, while the
// page warp's set-up begins in the background as the application starts it: from the delegate's making
// to the camera screen on show with the main thread through with what the launch queued for it
// (launch_ms), and to the local store ready, its file checked and its start-up maintenance done
// (ready_ms). Compare a run at a size with one at 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/AppDelegate.h"
#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/LibraryFill.h"
#include "core/ThreadManager.h"
#include "imaging/PageProcessingTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentStore;
using folivan::bench::runUntil;
using folivan::bench::secondsSince;

int documentCount = 0;

void Launch(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("startup-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    if (!folivan::bench::fillLibraryApart(documentCount)) state.SkipWithError("the library was not filled");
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
        runUntil([&] {
            auto local = DocumentStore::localInstance();
            return local && local->isReady();
        });
        state.counters["ready_ms"] = secondsSince(start) * 1e3;
        state.counters["peak_mb"] = folivan::bench::peakMegabytes();
        delegate.reset();
        platform::RunLoop::main().runFor(0.5);
    }
    // The process's destructors must not run under a set-up still under way.
    folivan::PageProcessingTask::prepareTextureMapper().wait();
    DocumentStore::forgetInstances();
    std::filesystem::remove_all(home);
}

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runSizedBenchmark(argc, argv, "Launch", documentCount, Launch, 1);
    return 0;
}
