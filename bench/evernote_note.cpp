// One 20-page note as the Evernote uploader builds it for sending: each page's cleaned image (an A4 page
// at 150 dpi, text-like noise on white) to JPEG at quality 0.5 with its MD5 digest, the ENML body, and the
// whole createNote call serialised as strict binary Thrift. Nothing is sent. ms per note is the figure.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/BenchmarkRun.h"
#include "export/Evernote/EvernoteUploader.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/services/evernote/EvernoteNoteStore.h"

namespace {

constexpr int kPages = 20;

std::shared_ptr<platform::Image> page(unsigned seed) {
    auto bitmap = platform::Bitmap::allocate(1240, 1754, true);
    std::minstd_rand random(seed);
    std::uint8_t* pixels = bitmap.mutablePixels();
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* row = pixels + size_t(y) * bitmap.bytesPerRow();
        // Lines of dark "text" every 24 rows, paper elsewhere.
        bool textLine = (y / 12) % 2 == 1;
        for (int x = 0; x < bitmap.width(); ++x) {
            std::uint8_t grey = textLine && random() % 3 == 0 ? 30 : 245;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = grey;
            row[4 * x + 3] = 255;
        }
    }
    return std::make_shared<platform::Image>(std::move(bitmap));
}

void BM_BuildAndSerialiseA20PageNote(benchmark::State& state) {
    std::vector<std::shared_ptr<platform::Image>> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(page(unsigned(i + 1)));
    platform::EvernoteNoteStore store("https://www.evernote.com/shard/s1/notestore", "S=s1:U=1:token");
    size_t bytes = 0;
    for (auto _ : state) {
        folivan::EvernoteUploader uploader;
        std::vector<platform::edam::Resource> resources;
        std::vector<std::string> media;
        for (const auto& image : pages) {
            auto resource = uploader.createResourceFromUIImage(image);
            media.push_back(folivan::EvernoteUploader::mediaElement(*resource));
            resources.push_back(std::move(*resource));
        }
        platform::edam::Note note;
        note.__set_title("Quarterly report");
        note.__set_content(folivan::EvernoteUploader::noteContent("Quarterly report", media));
        note.__set_resources(std::move(resources));
        std::string message = store.createNoteMessage(note);
        bytes = message.size();
        benchmark::DoNotOptimize(message.data());
    }
    state.counters["request_kB"] = double(bytes) / 1024;
}
BENCHMARK(BM_BuildAndSerialiseA20PageNote)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { folivan::bench::runBenchmarks(argc, argv); }
