// The camera screen's analysis of one viewfinder frame, without drawing it: corner detection,
// smoothing, the 3-D page, outline, category detection and the automatic-shooting tests, on a 640 x 480
// 'BGRA' frame with a page, armed in the Document category, against the 33 ms a frame lasts at 30 a second.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/BenchmarkRun.h"
#include "capture/ShakeDetector.h"
#include "capture/StillCameraPicker.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "storage/DocumentPreset.h"
#include "tests/support/SyntheticScene.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace folivan;
using namespace folivan::testing;

void analyseFrame(benchmark::State& state, const SceneDescription& description) {
    const std::string sandbox = makeTemporaryFolder("folivan-bench");
    platform::Sandbox::setRoot(sandbox);
    auto picker = StillCameraPicker::init();
    picker->view();
    picker->setCurrentPreset(PresetBase::make<DocumentPreset>());
    picker->cameraButtonTapped();
    auto& detector = ShakeDetector::sharedDetector();
    for (int i = 0; i < 60; ++i) detector.accelerometer({ 0, 0.39, 0.92 });
    SyntheticScene scene(description);
    for (auto _ : state) {
        benchmark::DoNotOptimize(picker->analyseFrame(scene.record()));
        state.PauseTiming();
        // The screen's hand-offs to the main thread run between frames, as they do beside the capture queue.
        platform::RunLoop::main().runFor(0);
        picker->resetCaptureMode();
        state.ResumeTiming();
    }
    state.SetLabel("budget 33 ms a frame");
    picker.reset();
    std::error_code error;
    std::filesystem::remove_all(sandbox, error);
}

const SceneDescription kCleanPage{ .corners = SyntheticScene::rotatedPage({ 320, 240 }, 420, 320, 6),
                                   .content = PageContent::Text,
                                   .rowPadding = 64 };
const SceneDescription kClutteredDesk{ .corners = SyntheticScene::rotatedPage({ 330, 230 }, 380, 290, -9),
                                       .content = PageContent::Text,
                                       .background = SceneBackground::Cluttered,
                                       .lightingGradient = true,
                                       .rowPadding = 64 };

BENCHMARK_CAPTURE(analyseFrame, frame640x480_cleanPage, kCleanPage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyseFrame, frame640x480_clutteredDesk, kClutteredDesk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { folivan::bench::runBenchmarks(argc, argv); }
