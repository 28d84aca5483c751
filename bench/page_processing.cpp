// The whole processing of one page per whitening choice: a 12-megapixel JPEG photo (4000 x 3000) of a
// printed sheet with saved corners, opened, decoded, warped to A4 at 150 DPI, filtered, saved with its
// thumbnail and marked ready, as the processing queue runs it. The warp's GL context is made before the
// timing, as the application keeps it for its whole life. Wall time is the figure that counts (the work
// runs on file, GL and pool threads); CPU time is the whole process's, and peak_RSS_MB the process's peak
// resident memory. The console goes to /dev/null so that writing it is not what is measured.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>

#include "bench/BenchmarkRun.h"
#include "bench/SyntheticPhoto.h"
#include "imaging/OpenGLTextureMapper.h"
#include "imaging/PageProcessingTask.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentStore;
using folivan::PageProcessingTask;

struct Choice {
    const char* label;
    int whitenMode;
    bool colour;
};
const Choice kChoices[] = { { "no whitening, measured levels", 0, false },
                            { "background subtraction", 1, false },
                            { "local threshold", 2, false },
                            { "colour, surface fit", 0, true } };

// The sandbox of the run, removed when it ends.
std::string& sandboxRoot() {
    static std::string root;
    return root;
}

std::shared_ptr<DocumentStore> store() {
    static auto made = [] {
        sandboxRoot() = folivan::testing::makeTemporaryFolder("folivan-bench");
        platform::Sandbox::setRoot(sandboxRoot());
        platform::UserDefaults::standard().reload();
        auto local = DocumentStore::localInstance();
        platform::RunLoop::main().runUntil([&] { return local->isReady(); }, 10);
        return local;
    }();
    return made;
}

// A page as the camera leaves it: original saved, not ready.
std::string makePage(const Choice& choice) {
    auto local = store();
    auto page = local->createNewPageForDocument(
        local->createNewDocumentForCategory(folivan::DocumentPreset::classUuid));
    page->setInitialCorners(folivan::bench::syntheticPhoto().corners);
    page->setSelectedCropMode(true);
    page->setSelectedWhitenMode(static_cast<std::int16_t>(choice.whitenMode));
    page->setSelectedColorMode(choice.colour);
    page->setSelectedSizeWidth(210);
    page->setSelectedSizeHeight(297);
    page->setSelectedSizeDPI(150);
    platform::writeFileAtomically(page->originalFileURL(), folivan::bench::syntheticPhoto().jpeg);
    page->setStateIsOriginalSaved(true);
    page->commitSilent();
    return page->pageUUID();
}

void BM_ProcessPage(benchmark::State& state) {
    const Choice& choice = kChoices[state.range(0)];
    platform::OperationQueue queue("bench processing");
    PageProcessingTask::textureMapper();
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::string uuid = makePage(choice);
        auto task = PageProcessingTask::initWithUUID(uuid);
        state.ResumeTiming();
        queue.addOperation(task);
        while (!task->isFinished()) platform::RunLoop::main().runFor(0.002, true);
        state.PauseTiming();
        saved = saved && task->outcome() == PageProcessingTask::Outcome::Saved;
        store()->deletePage(uuid);
        store()->commitThread();
        platform::RunLoop::main().runFor(0.05);
        state.ResumeTiming();
    }
    if (!saved) state.SkipWithError("a page was not processed");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetLabel(choice.label);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK(BM_ProcessPage)
    ->DenseRange(0, 3)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runBenchmarks(argc, argv);
    if (!sandboxRoot().empty()) std::filesystem::remove_all(sandboxRoot());
    return 0;
}
