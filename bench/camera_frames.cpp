// What a camera frame costs before the page detector sees it: widening a V4L2 BGR24 frame to BGRA beside
// a plain copy of the same bytes, getting a BGRA frame into a GL texture, and drawing a frame of the
// generated "scene" camera (the journeys' and demos' camera, drawn on the capture thread beside the
// program), at 640 x 480 (the "Photo" preset). A frame at 30 a second has 33 ms in all.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gl/GLThread.h"
#include "platform/gl/TextureCache.h"
#include "platform/media/FrameSource.h"
#include "platform/media/PixelWidening.h"
#include "platform/media/SceneFrameSource.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void WidenBGR24Frame(benchmark::State& state) {
    std::vector<std::uint8_t> source(3 * kWidth * kHeight, 90), target(4 * kWidth * kHeight);
    for (auto _ : state) {
        platform::widenBGR24ToBGRA(source.data(), 3 * kWidth, target.data(), 4 * kWidth, kWidth, kHeight);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(target.size()));
}
BENCHMARK(WidenBGR24Frame)->Unit(benchmark::kMillisecond);

void CopyBGRAFrame(benchmark::State& state) {
    std::vector<std::uint8_t> source(4 * kWidth * kHeight, 90), target(4 * kWidth * kHeight);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(target.size()));
}
BENCHMARK(CopyBGRAFrame)->Unit(benchmark::kMillisecond);

void UploadFrameThroughTheTextureCache(benchmark::State& state) {
    auto gl = platform::GLThread::create("bench", 0.5);
    if (!gl) {
        state.SkipWithError("no GL context");
        return;
    }
    auto frame = platform::makeBGRAFrame(kWidth, kHeight, 64);
    gl->sync([&] {
        int error = 0;
        auto cache = platform::TextureCache::create(&error);
        frame->lockBaseAddress();
        for (auto _ : state) {
            auto texture = cache->createTextureFromImage(*frame, &error);
            glFinish();
            benchmark::DoNotOptimize(texture.get());
        }
        frame->unlockBaseAddress();
    });
}
BENCHMARK(UploadFrameThroughTheTextureCache)->Unit(benchmark::kMillisecond);

void DrawSceneCameraFrame(benchmark::State& state) {
    platform::SceneFrameSource scene(false);
    for (auto _ : state) benchmark::DoNotOptimize(scene.frame(kWidth, kHeight));
}
BENCHMARK(DrawSceneCameraFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
