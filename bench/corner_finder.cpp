// The page-edge detector's time per picture: viewfinder frames (640 x 480 'BGRA', rows padded like a
// camera buffer's) with a clean page, with a page on a cluttered desk and without any page, and a
// 12-megapixel photo as the page processor sees it. A new detector per picture, as the callers do.

#include <benchmark/benchmark.h>

#include "imaging/CornerFinderV2.h"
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

BENCHMARK_CAPTURE(computeCorners, frame640x480_cleanPage, kCleanPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, frame640x480_clutteredDesk, kClutteredDesk)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, frame640x480_uniform, kUniformFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(computeCorners, photo3024x4032, kPhoto)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
