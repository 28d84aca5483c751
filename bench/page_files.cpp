// The page files' codec work: decoding a 12-megapixel original, encoding the processed page (0.5) and
// the thumbnail (0.15) from it.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/graphics/JpegCodec.h"
#include "storage/Page.h"

namespace {

// A photo-like picture: smooth shading with some grain, so the encoder has realistic work.
std::shared_ptr<platform::Image> photo(int width, int height) {
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    // The default-built seed is replaced by a fixed one, so each run draws the same grain and its
    // timings compare with earlier ones.
    std::mt19937 random(3);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.mutablePixels() + static_cast<size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            int grain = static_cast<int>(random() % 16);
            // Near the right edge the sum can pass 255 and wraps to dark: at width 4000, x = 3999
            // gives 254, and grain 15 makes 269, stored as 13. Blue peaks at 195 and needs no
            // mask.
            row[4 * x] = static_cast<uint8_t>((x * 255 / width + grain) & 0xff);
            row[4 * x + 1] = static_cast<uint8_t>((y * 255 / height + grain) & 0xff);
            row[4 * x + 2] = static_cast<uint8_t>(180 + grain);
            row[4 * x + 3] = 255;
        }
    }
    return std::make_shared<platform::Image>(bitmap);
}

const platform::Data& originalBytes() {
    // Encoded once, on the first call; later calls share the same bytes.
    static const platform::Data bytes = *platform::JpegCodec::encode(*photo(4000, 3000), 0.95);
    return bytes;
}

void DecodeOriginal12MP(benchmark::State& state) {
    // Fetched ahead of the loop, so drawing and encoding the photo stay out of the decode time.
    const auto& bytes = originalBytes();
    for (auto _ : state) benchmark::DoNotOptimize(platform::JpegCodec::decode(bytes));
}
BENCHMARK(DecodeOriginal12MP)->Unit(benchmark::kMillisecond);

void EncodeProcessedA4At150Dpi(benchmark::State& state) {
    // 210 x 297 mm at 150 DPI, drawn at this size directly rather than scaled from the original.
    auto page = photo(1240, 1754);
    for (auto _ : state) benchmark::DoNotOptimize(platform::JpegCodec::encode(*page, 0.5));
}
BENCHMARK(EncodeProcessedA4At150Dpi)->Unit(benchmark::kMillisecond);

void MakeAndEncodeThumbnail(benchmark::State& state) {
    auto page = photo(1240, 1754);
    for (auto _ : state) {
        // Scaling is timed together with the encoding; only drawing the page is left out.
        auto thumbnail = folivan::Page::createThumbFromImage(page);
        benchmark::DoNotOptimize(platform::JpegCodec::encode(*thumbnail, 0.15));
    }
}
BENCHMARK(MakeAndEncodeThumbnail)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
