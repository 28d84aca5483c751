// The library screen at a size (--size=N documents of 1 to 5 pages, a third of them with recognised text,
// each page with its thumbnail file, filled by another process so that the screen opens cold, in a
// 320 x 568 window): the first rebuild of a new screen until the tiles on screen show their pictures;
// later rebuilds; a change to a category without documents and back, until the tiles on screen show their
// pictures again; a search keystroke over the recognised text, until the tiles on screen are those it
// finds, with their pictures; scrolling down a screenful (the main thread's CPU time, and the wall time
// until the tiles then on screen show their pictures); the process's peak memory. And the backdrop
// picture of a tablet library (768 x 1024) showing 12 stacks of 5 pictures, drawn on the main thread.
// Repetitions reuse the library in the same process, whose later first rebuilds find its caches warm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/FilledLibrary.h"
#include "bench/VisibleTiles.h"
#include "core/Device.h"
#include "core/ThreadManager.h"
#include "library/CloudImageView.h"
#include "library/DocumentLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "ocr/ApproxWord.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/HeapGrowth.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "storage/PresetManager.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentStore;
using folivan::bench::runUntil;
using folivan::bench::secondsSince;
using folivan::bench::threadSeconds;
using Clock = std::chrono::steady_clock;

int documentCount = 1000;
std::unique_ptr<folivan::bench::FilledLibrary> library;

// The search the application installs: recognised text, approximately.
class RecognisedTextWord : public folivan::SearchWord {
public:
    explicit RecognisedTextWord(const std::string& text)
        : m_word(folivan::ApproxWord::wordWithString(text)) {}
    bool isContainedInTitleOrTags(folivan::Document& document) override {
        return m_word->isContainedInTitleOrTags(document);
    }
    bool searchDocument(folivan::Document& document) override {
        return !m_word->searchDocument(document).empty();
    }

private:
    std::shared_ptr<folivan::ApproxWord> m_word;
};

void Library(benchmark::State& state) {
    library->use();
    if (!library->error().empty()) {
        state.SkipWithError(library->error().c_str());
        return;
    }
    folivan::SearchWord::setMaker(
        [](const std::string& text) { return std::make_shared<RecognisedTextWord>(text); });
    folivan::ThreadManager::start();
    if (!folivan::bench::becomesReady(DocumentStore::localInstance())) {
        state.SkipWithError("the library did not become ready within 60 s");
        DocumentStore::forgetInstances();
        return;
    }
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();

    for (auto _ : state) {
        auto start = Clock::now();
        auto library = std::make_shared<folivan::DocumentLibraryViewController>();
        window->setRootViewController(std::make_shared<platform::NavigationController>(library));
        runUntil([&] {
            return library->rebuildsDone() > 0 &&
                   folivan::bench::visibleTilesShowPictures(*library->thumbScroll());
        });
        state.counters["first_rebuild_ms"] = secondsSince(start) * 1e3;
        runUntil([&] { return library->pendingRebuilds() == 0; });

        constexpr int rebuilds = 5;
        start = Clock::now();
        for (int i = 0; i < rebuilds; ++i) {
            int done = library->rebuildsDone();
            library->setNeedsReload();
            library->updateView(false);
            runUntil([&] { return library->rebuildsDone() > done; });
        }
        state.counters["rebuild_ms"] = secondsSince(start) * 1e3 / rebuilds;

        // A tap on a category without documents and back: the tiles of the list go and come anew.
        auto& presets = folivan::PresetManager::instance();
        auto shown = library->preset();
        int done = library->rebuildsDone();
        library->setPreset(presets.presetAt(presets.indexOf(*shown) + 1));
        runUntil([&] { return library->rebuildsDone() > done; });
        start = Clock::now();
        done = library->rebuildsDone();
        library->setPreset(shown);
        runUntil([&] {
            return library->rebuildsDone() > done &&
                   folivan::bench::visibleTilesShowPictures(*library->thumbScroll());
        });
        state.counters["tab_back_ms"] = secondsSince(start) * 1e3;

        // Each keystroke until the grid shows the documents it finds, with their pictures.
        auto type = [&](const std::string& text) {
            int done = library->searchesDone();
            library->searchTextChanged(text);
            runUntil([&] {
                return library->searchesDone() > done && library->pendingRebuilds() == 0 &&
                       folivan::bench::visibleTilesShowPictures(*library->thumbScroll());
            });
        };
        const std::string typed = "invoice";
        start = Clock::now();
        for (size_t length = 1; length <= typed.size(); ++length) type(typed.substr(0, length));
        state.counters["search_keystroke_ms"] = secondsSince(start) * 1e3 / static_cast<double>(typed.size());
        type("");

        auto grid = library->thumbScroll();
        const auto& scroll = grid->scroll();
        double screen = scroll->bounds().height(), main = 0, wall = 0;
        int screenfuls = 0;
        for (; screenfuls < 10; ++screenfuls) {
            double y = scroll->contentOffset().y + screen;
            if (y + screen > scroll->contentSize().height) break;
            start = Clock::now();
            double mainStart = threadSeconds();
            scroll->setContentOffset({ 0, y });
            window->layoutIfNeeded();
            main += threadSeconds() - mainStart;
            runUntil([&] { return folivan::bench::visibleTilesShowPictures(*grid); });
            wall += secondsSince(start);
        }
        state.counters["scroll_main_ms"] = screenfuls ? main * 1e3 / screenfuls : 0;
        state.counters["scroll_shown_ms"] = screenfuls ? wall * 1e3 / screenfuls : 0;
        state.counters["peak_mb"] = folivan::bench::peakMegabytes();
        window->setRootViewController(nullptr);
        library.reset();
        platform::RunLoop::main().runFor(0.5);
    }
    window.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
}

void Backdrop768x1024Of12StacksOf5(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("library-backdrop-bench");
    setenv("FOLIVAN_HOME", home.c_str(), 1);
    platform::Sandbox::setRoot(home);
    auto saved = platform::DeviceProfile::current();
    auto profile = saved;
    profile.model = "iPad3,4";
    profile.idiom = platform::DeviceProfile::Idiom::Tablet;
    profile.screenSize = std::pair{ 768.0, 1024.0 };
    platform::DeviceProfile::setCurrent(profile);
    folivan::Device::detectDevice();
    folivan::ThreadManager::start();
    auto local = DocumentStore::localInstance();
    if (!folivan::bench::becomesReady(local)) {
        state.SkipWithError("the library did not become ready within 60 s");
        DocumentStore::forgetInstances();
        platform::DeviceProfile::setCurrent(saved);
        return;
    }
    auto picture = platform::BitmapContext::render(180, 240, [](platform::BitmapContext& context) {
        context.fillEllipse({ -400, -400, 1000, 1000 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = platform::JpegCodec::encode(*picture, 0.9);
    for (int i = 0; i < 12; ++i) {
        auto document = local->createNewDocumentForCategory(folivan::DocumentPreset::classUuid);
        document->setDocumentName("Document " + std::to_string(i));
        for (int p = 0; p < 5; ++p)
            platform::writeFileAtomically(local->createNewPageForDocument(document)->thumbnailFileURL(),
                                          *jpeg);
        document->setLastModified(1736942400 - static_cast<std::int64_t>(i) * 60000);
    }
    local->commitThread();

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto library = std::make_shared<folivan::DocumentLibraryViewController>();
    window->setRootViewController(std::make_shared<platform::NavigationController>(library));
    runUntil([&] { return library->pendingRebuilds() == 0 && library->rebuildsDone() > 0; });
    runUntil([&] { return library->thumbScroll()->openQueue()->operationCount() == 0; });
    platform::RunLoop::main().runFor(0.2);

    double main = 0;
    for (auto _ : state) {
        double mainStart = threadSeconds();
        benchmark::DoNotOptimize(library->backdropImage(platform::InterfaceOrientation::Portrait));
        main += threadSeconds() - mainStart;
    }
    state.counters["main_ms_per_backdrop"] = main * 1e3 / static_cast<double>(state.iterations());
    window.reset();
    library.reset();
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    platform::DeviceProfile::setCurrent(saved);
    folivan::Device::detectDevice();
    std::filesystem::remove_all(home);
}
BENCHMARK(Backdrop768x1024Of12StacksOf5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    // As the application does.
    platform::growHeapInLargeSteps();
    documentCount = folivan::bench::takeSize(argc, argv, documentCount);
    library = std::make_unique<folivan::bench::FilledLibrary>("library-bench", documentCount);
    folivan::bench::runSizedBenchmark(argc, argv, "Library", documentCount, Library, 1);
    library.reset();
    return 0;
}
