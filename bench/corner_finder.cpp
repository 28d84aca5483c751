// The page-edge detector's time per picture: viewfinder frames (640 x 480 'BGRA', rows padded like a
// camera buffer's) with a clean page, with a page on a cluttered desk and without any page, a
// 12-megapixel photo as the page processor sees it, and the accuracy benchmark's camera frames (the
// first of each kind of page on each ground) at the viewfinder's size and at photo sizes, wide and 4:3,
// timed per frame.
// A new detector per picture, as the callers do.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "imaging/CornerFinderV2.h"
#include "tests/support/CameraFrame.h"
#include "tests/support/SyntheticScene.h"

namespace {

using folivan::CornerFinderV2;
using namespace folivan::testing;

void computeCorners(benchmark::State& state, const SceneDescription& description) {
    SyntheticScene scene(description);
    for (auto _ : state) {
        auto finder = CornerFinderV2::newWithImage(scene.record());
        benchmark::DoNotOptimize(finder->computeCorners());
    }
}

const SceneDescription kCleanPage{.corners = SyntheticScene::rotatedPage({320, 240}, 420, 320, 6),
                                  .content = PageContent::Text,
                                  .rowPadding = 64};
const SceneDescription kClutteredDesk{.corners = SyntheticScene::rotatedPage({330, 230}, 380, 290, -9),
                                      .content = PageContent::Text,
                                      .background = SceneBackground::Cluttered,
                                      .lightingGradient = true,
                                      .rowPadding = 64};
const SceneDescription kUniformFrame{.withPage = false, .rowPadding = 64};
const SceneDescription kPhoto{.width = 3024,
                              .height = 4032,
                              .corners = SyntheticScene::rotatedPage({1512, 2016}, 2400, 3300, 4),
                              .content = PageContent::Text,
                              .background = SceneBackground::Noisy,
                              .lightingGradient = true,
                              .pixelFormat = KES_PIXEL_RGBA};

void cameraFrames(benchmark::State& state, int width, int height) {
    constexpr std::array<FramePage, 3> kPages{ FramePage::Document, FramePage::Receipt, FramePage::Card };
    constexpr std::array<FrameGround, 4> kGrounds{ FrameGround::Plain, FrameGround::WoodGrain,
                                                   FrameGround::Stripes, FrameGround::Noise };
    std::vector<std::unique_ptr<CameraFrame>> frames;
    for (std::size_t page = 0; page < kPages.size(); ++page) {
        for (std::size_t ground = 0; ground < kGrounds.size(); ++ground) {
            const auto seed = static_cast<std::uint32_t>(1 + 10 * ground + 100 * page);
            frames.push_back(std::make_unique<CameraFrame>(
                CameraFrameSpec{ width, height, kPages[page], kGrounds[ground], seed, width <= 640, true }));
        }
    }
    for (auto _ : state) {
        for (const auto& frame : frames) {
            auto finder = CornerFinderV2::newWithImage(frame->record());
            benchmark::DoNotOptimize(finder->computeCorners());
        }
    }
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(computeCorners, frame640x480_cleanPage, kCleanPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, frame640x480_clutteredDesk, kClutteredDesk)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, frame640x480_uniform, kUniformFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, photo3024x4032, kPhoto)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cameraFrames, camera640x480, 640, 480)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cameraFrames, camera1600x1200, 1600, 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cameraFrames, camera1920x1080, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cameraFrames, camera3000x2250, 3000, 2250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
