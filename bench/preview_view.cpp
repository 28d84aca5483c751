// The viewfinder's cost per camera frame: a 640 x 480 frame drawn into a 640 x 1136 view and read back
// into its picture, through the texture cache and through the copying path. At 30 frames a second a
// frame has 33 ms, and the page detector needs most of them.

#include <benchmark/benchmark.h>

#include "capture/GLPreviewView.h"
#include "platform/graphics/SampleBuffer.h"
#include "platform/media/SceneFrameSource.h"

namespace {

void DrawFrame(benchmark::State& state, bool withCache) {
    platform::TextureCache::setCreationFailureForTesting(withCache ? 0 : -6660);
    auto view = std::make_shared<folivan::GLPreviewView>();
    view->setFrame({ { 0, 0 }, { 640, 1136 } });
    const bool created = view->createContext();
    platform::TextureCache::setCreationFailureForTesting(0);
    if (!created) {
        state.SkipWithError("no GL context");
        return;
    }
    platform::SceneFrameSource source(false);
    auto frame = source.frame(640, 480);
    auto corners = std::make_shared<folivan::Tetragon>();
    corners->setTlCorner(folivan::Npoint::pointWithX(100, 80));
    corners->setTrCorner(folivan::Npoint::pointWithX(540, 90));
    corners->setBlCorner(folivan::Npoint::pointWithX(110, 400));
    corners->setBrCorner(folivan::Npoint::pointWithX(530, 390));
    view->setCorners(corners);
    platform::SampleBuffer sample(frame, 0);
    kes_image_struct* record = kes_image_from_sample_buffer(sample, 0);
    for (auto _ : state) view->updateWithSample(record);
    kes_image_release(record);
    state.counters["frame budget ms"] = 33.3;
}

void DrawFrameThroughTheTextureCache(benchmark::State& state) { DrawFrame(state, true); }
void DrawFrameByCopying(benchmark::State& state) { DrawFrame(state, false); }
BENCHMARK(DrawFrameThroughTheTextureCache)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFrameByCopying)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
