// Time of each page filter per megapixel on a photographed-page-like picture at 1, 4 and 12 megapixels,
// beside a plain copy of the same buffer as the floor. The counter per_MP (wall time per megapixel: the
// filters spread tall pictures over the global queue's workers) is the figure to compare; run it under
// taskset to measure one processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/kes_image.h"
#include "imaging/kes_levels.h"
#include "imaging/kes_sharpen.h"
#include "imaging/kes_whiten_background.h"
#include "imaging/kes_whiten_local_threshold.h"
#include "imaging/kes_whiten_surface_fit.h"

namespace {

const int kSizes[][2] = { { 1152, 864 }, { 2304, 1728 }, { 4032, 3024 } };

// Unevenly lit paper with grain and lines of dark print.
std::vector<std::uint8_t> pagePixels(int width, int height) {
    std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width) * height);
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
            bool print = (y / 3) % 13 < 2 && (x / 7) % 9 < 7;
            int light = print ? 40 : 230 - 50 * x / width - 40 * y / height;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(
                    std::clamp(light - 6 * c + static_cast<int>(random() % 7) - 3, 0, 255));
            p[3] = 255;
        }
    }
    return pixels;
}

void reportPerMegapixel(benchmark::State& state, int width, int height) {
    double megapixels = static_cast<double>(width) * height / 1e6;
    state.counters["MP"] = megapixels;
    state.counters["per_MP"] = benchmark::Counter(
        megapixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs the step on a fresh copy of the page each iteration; the copying is not timed.
template <typename Step>
void runFilter(benchmark::State& state, Step step) {
    const int width = kSizes[state.range(0)][0], height = kSizes[state.range(0)][1];
    std::vector<std::uint8_t> page = pagePixels(width, height);
    kes_image_struct* image = kes_image_create_rgba(width, height);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image->data, page.data(), page.size());
        state.ResumeTiming();
        step(image);
        benchmark::DoNotOptimize(image->data);
    }
    kes_image_release(image);
    reportPerMegapixel(state, width, height);
}

void memcpyFloor(benchmark::State& state) {
    const int width = kSizes[state.range(0)][0], height = kSizes[state.range(0)][1];
    std::vector<std::uint8_t> page = pagePixels(width, height), copy(page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    reportPerMegapixel(state, width, height);
}

void surfaceFit(benchmark::State& state) { runFilter(state, kes_whiten_surface_fit); }
void localThreshold(benchmark::State& state) { runFilter(state, kes_whiten_local_threshold); }
void backgroundSubtraction(benchmark::State& state) { runFilter(state, kes_whiten_background); }
void sharpen(benchmark::State& state) { runFilter(state, kes_sharpen); }
void levelsAndToneCurve(benchmark::State& state) {
    runFilter(state, [](kes_image_struct* image) {
        float brightness = 0, contrast = 0;
        int grey = 0;
        kes_estimate_levels(image, &brightness, &contrast, &grey);
        kes_image_release(ImageContrastAndBrightness(image, contrast, brightness, 1.0f, 1.0f, grey));
    });
}

// The same over the picture's own pixels, as page processing maps a page no one else holds.
void levelsAndToneCurveInPlace(benchmark::State& state) {
    runFilter(state, [](kes_image_struct* image) {
        float brightness = 0, contrast = 0;
        int grey = 0;
        kes_estimate_levels(image, &brightness, &contrast, &grey);
        kes_contrast_and_brightness_in_place(image, contrast, brightness, 1.0f, 1.0f, grey);
    });
}

}  // namespace

BENCHMARK(memcpyFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(surfaceFit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(localThreshold)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(backgroundSubtraction)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(levelsAndToneCurve)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(levelsAndToneCurveInPlace)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sharpen)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
