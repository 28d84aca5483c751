// A 20-page document written as one PDF, as an upload worker writes it: on a thread of its own with its
// own records, so each page's box file is read anew. The pages are like processed ones: A4 at 150 DPI
// (1240 x 1754) text pages, JPEG quality 0.5 as kept. Variants: plain, with about 2,000 recognised boxes
// a page (the invisible text layer), and behind a password. The peer is img2pdf on the same JPEG files,
// run with an argument vector (skipped when it is not installed), set beside the plain document written
// by a process of this program's own, process against process. Wall time is the figure.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "bench/BenchmarkRun.h"
#include "imaging/kes_image_convert.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SyntheticScene.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::CharBox;
using folivan::DocumentStore;

constexpr int kPages = 20;
constexpr int kWidth = 1240, kHeight = 1754;

// A page of text filling the frame, encoded as the processor keeps it.
platform::Data pageJpeg() {
    folivan::testing::SceneDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.corners = { { { 0, 0 }, { kWidth, 0 }, { 0, kHeight }, { kWidth, kHeight } } };
    description.content = folivan::testing::PageContent::Text;
    description.pixelFormat = KES_PIXEL_RGBA;
    folivan::testing::SyntheticScene scene(description);
    return *platform::JpegCodec::encode(*kes_image_to_uiimage(scene.record()), 0.5);
}

// 48 lines of 6 six-letter words, each word followed by its separator: 2,016 boxes.
std::vector<std::shared_ptr<CharBox>> pageBoxes() {
    std::vector<std::shared_ptr<CharBox>> boxes;
    for (int line = 0; line < 48; ++line) {
        const int y = kHeight - 100 - line * 34;
        for (int word = 0; word < 6; ++word) {
            for (int letter = 0; letter < 6; ++letter) {
                const int x = 100 + word * 170 + letter * 22;
                boxes.push_back(
                    CharBox::make(char16_t(u'a' + (line + word + letter) % 26), x, y, x + 18, y + 24));
            }
            boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
        }
    }
    return boxes;
}

struct Fixture {
    std::string root;
    std::shared_ptr<DocumentStore> store;
    std::string plainDocument;
    std::string boxedDocument;
    std::vector<std::string> jpegFiles;
};

Fixture& fixture() {
    static Fixture made = [] {
        Fixture f;
        f.root = folivan::testing::makeTemporaryFolder("folivan-bench");
        platform::Sandbox::setRoot(f.root);
        platform::UserDefaults::standard().reload();
        f.store = DocumentStore::localInstance();
        platform::RunLoop::main().runUntil([&] { return f.store->isReady(); }, 10);
        const platform::Data jpeg = pageJpeg();
        const auto boxes = pageBoxes();
        for (bool boxed : { false, true }) {
            auto document = f.store->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
            for (int i = 0; i < kPages; ++i) {
                auto page = f.store->createNewPageForDocument(document);
                page->setPageNumber(i);
                page->setSelectedSizeWidth(210);
                page->setSelectedSizeHeight(297);
                page->setOcrWidth(kWidth);
                page->setOcrHeight(kHeight);
                platform::writeFileAtomically(page->processedFileURL(), jpeg);
                if (boxed) page->setOcrCharBoxes(boxes);
                if (!boxed) f.jpegFiles.push_back(page->processedFileURL());
            }
            document->commitSilent();
            (boxed ? f.boxedDocument : f.plainDocument) = document->documentUUID();
        }
        return f;
    }();
    return made;
}

bool writeOnWorkerThread(DocumentStore& store, const std::string& uuid, const std::string& path,
                         const std::string& password) {
    bool written = false;
    std::thread worker([&] {
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        if (auto document = store.documentForUUID(uuid)) {
            written = folivan::PDFobj::writeDocument(*document, path, password);
        }
    });
    worker.join();
    return written;
}

void BM_WriteDocument(benchmark::State& state) {
    Fixture& f = fixture();
    const bool boxed = state.range(0) == 1;
    const std::string password = state.range(0) == 2 ? "secret" : "";
    const std::string path = f.root + "/document.pdf";
    bool written = true;
    for (auto _ : state)
        written = writeOnWorkerThread(*f.store, boxed ? f.boxedDocument : f.plainDocument, path, password) &&
                  written;
    if (!written) state.SkipWithError("the PDF was not written");
    state.SetLabel(boxed ? "2,016 boxes a page" : password.empty() ? "plain" : "AES-256");
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

void BM_Img2pdfPeer(benchmark::State& state) {
    Fixture& f = fixture();
    if (!folivan::testing::programAvailable("img2pdf")) {
        state.SkipWithError("img2pdf is not installed");
        return;
    }
    const std::string path = f.root + "/peer.pdf";
    std::vector<std::string> argv = { "img2pdf", "--pagesize", "A4", "-o", path };
    argv.insert(argv.end(), f.jpegFiles.begin(), f.jpegFiles.end());
    bool written = true;
    for (auto _ : state) written = folivan::testing::runProgram(argv).succeeded() && written;
    if (!written) state.SkipWithError("img2pdf failed");
    state.SetLabel("img2pdf, plain");
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

// The plain document written by a process of its own, which opens the library and ends, as img2pdf is
// a process of its own: the two are compared process against process.
void BM_WriteDocumentProcess(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string path = f.root + "/process.pdf";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> argv = { self, "--write-pdf", f.root, f.plainDocument, path };
    bool written = true;
    for (auto _ : state) written = folivan::testing::runProgram(argv).succeeded() && written;
    if (!written) state.SkipWithError("the PDF was not written");
    state.SetLabel("plain, a process of its own");
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

// The child of BM_WriteDocumentProcess: opens the library under root and writes the document to path.
int writeInThisProcess(const std::string& root, const std::string& uuid, const std::string& path) {
    platform::Sandbox::setRoot(root);
    platform::UserDefaults::standard().reload();
    std::shared_ptr<DocumentStore> store = DocumentStore::localInstance();
    if (!platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10)) return 1;
    return writeOnWorkerThread(*store, uuid, path, "") ? 0 : 1;
}

BENCHMARK(BM_WriteDocument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDocumentProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Img2pdfPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--write-pdf")
        return writeInThisProcess(argv[2], argv[3], argv[4]);
    folivan::bench::runBenchmarks(argc, argv);
    if (!fixture().root.empty()) std::filesystem::remove_all(fixture().root);
    return 0;
}
