// Decoding the largest picture the size limits allow (16384 x 6103) as a progressive JPEG: CMYK stored as
// YCCK 4:2:0 (as TurboJPEG writes CMYK), CMYK 4:4:4:4 (refused: its coefficients alone are twice the
// bitmap) and colour 4:4:4. Time per decode, and the peak memory of one decode, measured in a child
// process, in MB and as a multiple of the RGBA bitmap it makes.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <vector>

#include "platform/graphics/JpegCodec.h"
#include "tests/support/MeasuredChild.h"

namespace {

constexpr int width = 16384, height = 6103;

platform::Data progressive(int format, int subsampling) {
    std::vector<unsigned char> pixels(std::size_t{ 4 } * width * height);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = &pixels[std::size_t{ 4 } * width * static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + 4 * x;
            p[0] = static_cast<unsigned char>(x >> 6), p[1] = static_cast<unsigned char>(y >> 5);
            p[2] = static_cast<unsigned char>((x + y) >> 7),
            p[3] = static_cast<unsigned char>(200 + (x >> 10));
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), width, 0, height, format, &jpeg, &size, subsampling, 90,
                TJFLAG_PROGRESSIVE);
    platform::Data bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// Four bytes a pixel, read as CMYK or RGBX.
void BM_DecodeProgressive(benchmark::State& state) {
    const platform::Data file =
        progressive(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::JpegCodec::decode(file));
    auto cost =
        folivan::testing::runInChild([&] { return platform::JpegCodec::decode(file) ? 0 : 1; }, 60, 8192);
    double bitmapMB = 4.0 * width * height / (1 << 20);
    state.counters["fileMB"] = file.size() / double(1 << 20);
    state.counters["bitmapMB"] = bitmapMB;
    state.counters["decoded"] = cost.finished && cost.result == 0;
    state.counters["peakMB"] = cost.finished ? cost.peakGrowthMB : -1;
    state.counters["peakPerBitmap"] = cost.finished ? cost.peakGrowthMB / bitmapMB : -1;
}
BENCHMARK(BM_DecodeProgressive)
    ->ArgNames({ "format", "subsampling" })
    ->Args({ TJPF_CMYK, TJSAMP_420 })
    ->Args({ TJPF_CMYK, TJSAMP_444 })
    ->Args({ TJPF_RGBX, TJSAMP_444 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
