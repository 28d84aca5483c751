// The page screens' own work: the thumbnail a turned page gets (made from the processed A4 page at 300
// DPI, turned a quarter, encoded at 0.15 as the thumbnail file holds it).
#include <benchmark/benchmark.h>

#include <random>

#include "bench/BenchmarkRun.h"
#include "library/DisplayPageController.h"
#include "storage/CloudImageFile.h"

namespace {

// A page-like picture: white with grey lines of text and a little grain.
std::shared_ptr<platform::Image> page(int width, int height) {
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.mutablePixels() + static_cast<size_t>(y) * bitmap.bytesPerRow();
        bool textLine = (y / 40) % 2 == 1;
        for (int x = 0; x < width; ++x) {
            int grain = static_cast<int>(random() % 12);
            uint8_t value = static_cast<uint8_t>((textLine && (x / 90) % 3 != 2 ? 80 : 245) - grain);
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = value;
            row[4 * x + 3] = 255;
        }
    }
    return std::make_shared<platform::Image>(bitmap);
}

void RotationThumbnailA4At300Dpi(benchmark::State& state) {
    auto picture = page(2480, 3508);
    auto file = folivan::CloudImageFile::initWithFileURL("/nonexistent/bench_thumbnail.jpg");
    file->setQuality(0.15f);
    for (auto _ : state) {
        file->setImage(folivan::DisplayPageController::rotatedThumbnail(picture, 90));
        benchmark::DoNotOptimize(file->data());
    }
}
BENCHMARK(RotationThumbnailA4At300Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runBenchmarks(argc, argv);
    return 0;
}
