// What a scanned page costs the viewer: a 300 dpi A4 colour page (2550 x 3507) kept as its quality-0.15
// JPEG, and that JPEG decoded again as the page is shown or imported; beside them, decoding the page as
// the scanner sent it (quality 0.9).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegCodec.h"
#include "scanner/ScanImage.h"

namespace {

constexpr int pageWidth = 2550;
constexpr int pageHeight = 3507;

// Paper with lines of dark text-like strokes and a coloured heading, so the JPEG has real work to do.
const std::shared_ptr<platform::Image>& scannedPage() {
    static const std::shared_ptr<platform::Image> page = [] {
        platform::Bitmap bitmap = platform::Bitmap::allocate(pageWidth, pageHeight, true);
        std::uint8_t* pixels = bitmap.mutablePixels();
        for (int y = 0; y < pageHeight; ++y) {
            for (int x = 0; x < pageWidth; ++x) {
                std::uint8_t* p = pixels + 4 * (static_cast<size_t>(y) * pageWidth + x);
                const bool margin = x < 250 || x > pageWidth - 250 || y < 300 || y > pageHeight - 300;
                const bool stroke = !margin && (y % 50) < 18 && ((x * 7 + y / 50 * 13) % 23) < 14;
                const bool heading = y >= 300 && y < 420 && x >= 250 && x < 1600;
                std::uint8_t r = 246, g = 244, b = 238;
                if (heading)
                    r = 40, g = 80, b = 170;
                else if (stroke)
                    r = g = b = static_cast<std::uint8_t>(30 + (x + y) % 20);
                p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
            }
        }
        return std::make_shared<platform::Image>(std::move(bitmap));
    }();
    return page;
}

void KeepPageAsLowQualityJpeg(benchmark::State& state) {
    size_t kept = 0;
    for (auto _ : state) {
        folivan::ScanImage page(scannedPage(), platform::Value());
        kept = page.data().size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept_KiB"] = static_cast<double>(kept / 1024);
}
BENCHMARK(KeepPageAsLowQualityJpeg)->Unit(benchmark::kMillisecond);

void DecodeKeptPage(benchmark::State& state) {
    folivan::ScanImage page(scannedPage(), platform::Value());
    for (auto _ : state) {
        auto image = page.image();
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(DecodeKeptPage)->Unit(benchmark::kMillisecond);

void DecodeScannersJpeg(benchmark::State& state) {
    const auto jpeg = *platform::JpegCodec::encode(*scannedPage(), 0.9);
    for (auto _ : state) {
        auto image = platform::JpegCodec::decode(jpeg.data(), jpeg.size());
        benchmark::DoNotOptimize(image.get());
    }
    state.counters["received_KiB"] = static_cast<double>(jpeg.size() / 1024);
}
BENCHMARK(DecodeScannersJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
