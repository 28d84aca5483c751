// One A4 page at 150 DPI (1240 x 1754 pixels, 30 lines of 10 words: 300 words of printed English) read
// as the OCR task reads it: a new engine for the page, recognition, the word filter and the text
// assembly. Figures: words a second and the process's peak memory. The check of quality: the words of
// our PDF's invisible text layer (pdftotext of what PDFobj writes from the boxes) against those of the
// tesseract program on the same picture with --psm 6 (one block of text, as the API's page layout sees
// it): both counts and the share of tesseract's words found in ours in the same order. The program
// restarts itself with OMP_THREAD_LIMIT=1, as the application does, and the peer runs under it too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "bench/BenchmarkRun.h"
#include "ocr/RecognitionThreadLimit.h"
#include "ocr/TessLanguage.h"
#include "ocr/TesseractWrapper.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "storage/CharBox.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/ocr/DrawnPage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::CharBox;
using folivan::TesseractWrapper;
namespace fs = std::filesystem;

constexpr int kWidth = 1240, kHeight = 1754;

struct Fixture {
    std::string root;
    std::shared_ptr<platform::Image> page;
    std::string pngPath;
};

Fixture& fixture() {
    static Fixture made = [] {
        Fixture f;
        f.root = folivan::testing::makeTemporaryFolder("folivan-bench");
        platform::Sandbox::setRoot(f.root);
        platform::UserDefaults::standard().reload();
        std::istringstream listing(folivan::testing::runProgram({ "dpkg", "-L", "tesseract-ocr-eng" }).out);
        fs::create_directories(folivan::TessLanguage::tesseractDataRoot() + "/tessdata");
        for (std::string line; std::getline(listing, line);)
            if (line.ends_with("/eng.traineddata"))
                fs::create_symlink(line, folivan::TessLanguage::pathForLanguage("eng"));
        f.page = folivan::testing::printedWordsPage();
        f.pngPath = f.root + "/page.png";
        platform::writeFileAtomically(f.pngPath, *platform::PngCodec::encode(*f.page));
        return f;
    }();
    return made;
}

std::optional<TesseractWrapper::Boxes> recognise() {
    auto wrapper = TesseractWrapper::initWithLanguage("eng");
    if (!wrapper) return std::nullopt;
    const platform::Image& page = *fixture().page;
    return wrapper->ocrImage(page, platform::Rect(0, 0, kWidth, kHeight), nullptr, nullptr);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> found;
    for (std::string word; stream >> word;) found.push_back(word);
    return found;
}

// The longest run of b's words that appear in a in the same order (not necessarily next to each other).
std::size_t inOrder(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), previous(b.size() + 1, 0);
    for (const auto& word : a) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            row[j] = word == b[j - 1] ? previous[j - 1] + 1 : std::max(row[j - 1], previous[j]);
        std::swap(row, previous);
    }
    return previous[b.size()];
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

void BM_RecognisePage(benchmark::State& state) {
    fixture();
    std::size_t recognisedWords = 0;
    for (auto _ : state) {
        auto boxes = recognise();
        if (!boxes) {
            state.SkipWithError("English could not be recognised (is tesseract-ocr-eng installed?)");
            return;
        }
        std::string text = CharBox::concatenatedStringFromBoxes(*boxes);
        benchmark::DoNotOptimize(text);
        recognisedWords = words(text).size();
    }
    state.counters["words"] = double(recognisedWords);
    state.counters["words_per_s"] =
        benchmark::Counter(double(recognisedWords), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peakMegabytes();
}

// Our text layer, read back from the PDF, against the tesseract program on the same picture.
void BM_TextLayerAgainstTesseractProgram(benchmark::State& state) {
    Fixture& f = fixture();
    if (!folivan::testing::programAvailable("tesseract") ||
        !folivan::testing::programAvailable("pdftotext")) {
        state.SkipWithError("tesseract or pdftotext is not installed");
        return;
    }
    std::vector<std::string> ours, theirs;
    for (auto _ : state) {
        auto boxes = recognise();
        if (!boxes) {
            state.SkipWithError("English could not be recognised");
            return;
        }
        auto store = folivan::DocumentStore::localInstance();
        platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10);
        auto document = store->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
        auto page = store->createNewPageForDocument(document);
        page->setSelectedSizeWidth(210);
        page->setSelectedSizeHeight(297);
        page->setOcrWidth(kWidth);
        page->setOcrHeight(kHeight);
        page->setOcrCharBoxes(*boxes);
        platform::writeFileAtomically(page->processedFileURL(), *platform::JpegCodec::encode(*f.page, 0.5));
        const std::string pdf = f.root + "/page.pdf";
        folivan::PDFobj::writePage(*page, pdf, "");
        ours = words(folivan::testing::runProgram({ "pdftotext", pdf, "-" }).out);
        theirs = words(folivan::testing::runProgram({ "tesseract", f.pngPath, "-", "--psm", "6" }).out);
    }
    state.counters["our_words"] = double(ours.size());
    state.counters["tesseract_words"] = double(theirs.size());
    state.counters["in_order_share"] =
        theirs.empty() ? 0 : double(inOrder(ours, theirs)) / double(theirs.size());
}

BENCHMARK(BM_RecognisePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextLayerAgainstTesseractProgram)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    folivan::limitRecognitionThreads(argv);
    folivan::bench::runBenchmarks(argc, argv);
    if (!fixture().root.empty()) fs::remove_all(fixture().root);
    return 0;
}
