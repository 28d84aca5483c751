// The page warp alone: a 12-megapixel photo (4000 x 3000) of a tilted sheet straightened to A4 at 150 and
// 300 DPI, in the tiles page processing chooses for that tilt. The warp object and its GL context are
// made once, outside the timing, as in the application. Wall time is the figure that counts (the drawing
// runs on the warp's GL thread and the GL library's own threads); CPU time is the whole process's, and
// peak_RSS_MB the process's peak resident memory. bench/peers/texture_mapper.py times OpenCV's
// warpPerspective on the same photo and sheet.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/OpenGLTextureMapper.h"
#include "imaging/Rectangle3D.h"
#include "imaging/kes_image.h"

namespace {

using folivan::OpenGLTextureMapper;

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;

struct RecordRelease {
    void operator()(kes_image_struct* image) const { kes_image_release(image); }
};
using Record = std::unique_ptr<kes_image_struct, RecordRelease>;

// A busy picture, so no tile's texture is trivially uniform.
Record photo() {
    Record image(kes_image_create_rgba(kPhotoWidth, kPhotoHeight));
    for (int y = 0; y < kPhotoHeight; ++y) {
        std::uint8_t* row = image->data + static_cast<std::size_t>(y) * image->bytesPerRow;
        for (int x = 0; x < kPhotoWidth; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(x ^ y);
            row[4 * x + 1] = static_cast<std::uint8_t>(x + y);
            row[4 * x + 2] = static_cast<std::uint8_t>(x * 3 - y);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// A sheet seen at about 20 degrees: page processing warps it in 8 x 8 tiles.
std::shared_ptr<folivan::Rectangle3D> outline() {
    auto page = std::make_shared<folivan::Rectangle3D>();
    page->setCameraPropertiesFromSize({ kPhotoWidth, kPhotoHeight });
    page->setTlCorner(folivan::Npoint::pointWithX(1150, 380));
    page->setTrCorner(folivan::Npoint::pointWithX(2850, 360));
    page->setBlCorner(folivan::Npoint::pointWithX(930, 2850));
    page->setBrCorner(folivan::Npoint::pointWithX(3090, 2880));
    page->compute3D();
    return page;
}

void BM_WarpToA4(benchmark::State& state) {
    static OpenGLTextureMapper* mapper = new OpenGLTextureMapper();
    static Record source = photo();
    static std::shared_ptr<folivan::Rectangle3D> corners = outline();
    const double dpi = static_cast<double>(state.range(0));
    const int width = static_cast<int>(dpi * 210 / 25.4 + 0.5),
              height = static_cast<int>(dpi * 297 / 25.4 + 0.5);
    const int minimumTiles = corners->tilt_angle() > 30 ? 16 : corners->tilt_angle() > 10 ? 8 : 4;
    int tiles = 0;
    for (auto _ : state) {
        Record page(kes_image_create_rgba_cleared(width, height));
        mapper->setSrcImage(source.get());
        mapper->setDocImage(page.get());
        mapper->setCorners(corners);
        tiles = mapper->fittingTileCount(minimumTiles);
        bool mapped = tiles > 0;
        for (int column = 0; column < tiles; ++column) {
            for (int row = 0; row < tiles; ++row) {
                mapped = mapper->mapRect(OpenGLTextureMapper::tileRect(column, row, tiles)) && mapped;
            }
        }
        mapper->freeMemory();
        if (!mapped) state.SkipWithError("the warp failed");
        benchmark::DoNotOptimize(page->data);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["tiles_per_side"] = tiles;
    state.counters["tilt_degrees"] = corners->tilt_angle();
    state.counters["page_MP"] = width * static_cast<double>(height) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK(BM_WarpToA4)
    ->Arg(150)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
