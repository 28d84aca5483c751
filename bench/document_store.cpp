// The document store at the size of a well-used library: creating 10,000 documents of 3 pages each and
// committing them in one save; fetching them all with their pages into a fresh context of the "Document
// Update Thread" (where the library lists are built); and one category list (newest first) over them, into
// a fresh context and again into one that already holds the records. Log lines still go through the log
// function; the console is sent to /dev/null so that writing it is not what is measured.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <future>

#include "bench/BenchmarkRun.h"
#include "core/ThreadManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentPreset;
using folivan::DocumentStore;

constexpr int documentCount = 10000;
constexpr int pagesPerDocument = 3;

// A new sandbox with a ready, empty local store.
std::shared_ptr<DocumentStore> freshStore(std::string& root) {
    if (!root.empty()) std::filesystem::remove_all(root);
    root = folivan::testing::makeTemporaryFolder("folivan-bench");
    platform::Sandbox::setRoot(root);
    platform::UserDefaults::standard().reload();
    platform::RunLoop::main().runFor(0.05);
    DocumentStore::forgetInstances();
    auto store = DocumentStore::localInstance();
    platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10);
    return store;
}

void fill(DocumentStore& store) {
    for (int d = 0; d < documentCount; ++d) {
        auto document = store.createNewDocumentForCategory(DocumentPreset::classUuid);
        document->setLastModified(1'000'000 + d);
        for (int p = 0; p < pagesPerDocument; ++p) store.createNewPageForDocument(document);
    }
    DocumentStore::commitMOC(store.threadManagedObjectContext(), true);
}

// Runs the work on the "Document Update Thread" in a context of its own that starts empty.
void onDocumentThreadWithFreshContext(const std::function<void()>& work) {
    std::promise<void> done;
    folivan::ThreadManager::documentThread()->perform([&] {
        platform::Thread::current()->dictionary().erase("LocalManagedObjectContextGuard");
        work();
        done.set_value();
    });
    done.get_future().wait();
}

// A library's worth of records, made once and shared by the fetch benchmarks.
std::shared_ptr<DocumentStore> filledStore() {
    static std::string root;
    static auto store = [] {
        auto made = freshStore(root);
        fill(*made);
        return made;
    }();
    return store;
}

void BM_CreateAndCommitDocuments(benchmark::State& state) {
    std::string root;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = freshStore(root);
        state.ResumeTiming();
        fill(*store);
    }
    std::filesystem::remove_all(root);
    state.counters["records"] = documentCount * (1 + pagesPerDocument);
}
BENCHMARK(BM_CreateAndCommitDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FetchDocumentsWithPages(benchmark::State& state) {
    auto store = filledStore();
    size_t pages = 0;
    for (auto _ : state) {
        onDocumentThreadWithFreshContext([&] {
            pages = 0;
            for (const auto& document : store->documentList()) pages += document->pages().size();
        });
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_FetchDocumentsWithPages)->Unit(benchmark::kMillisecond);

void BM_CategoryListFresh(benchmark::State& state) {
    auto store = filledStore();
    size_t found = 0;
    for (auto _ : state) {
        onDocumentThreadWithFreshContext(
            [&] { found = store->documentListForCategory(DocumentPreset::classUuid).size(); });
    }
    state.counters["documents"] = static_cast<double>(found);
}
BENCHMARK(BM_CategoryListFresh)->Unit(benchmark::kMillisecond);

// The library screen's repeated fetch: the records are already held and are only brought up to date.
void BM_CategoryListHeld(benchmark::State& state) {
    auto store = filledStore();
    store->documentListForCategory(DocumentPreset::classUuid);
    size_t found = 0;
    for (auto _ : state) found = store->documentListForCategory(DocumentPreset::classUuid).size();
    state.counters["documents"] = static_cast<double>(found);
}
BENCHMARK(BM_CategoryListHeld)->Unit(benchmark::kMillisecond);

// The check that every opening of the library makes before it reads anything, on the file of a library of
// 10,000 documents: the structural check alone (argument 0), and the full one that also matches every
// index against its table (argument 1), which the store uses so that an index that lists nothing cannot
// pass for an empty library.
void BM_CheckStoreFile(benchmark::State& state) {
    auto store = filledStore();
    const std::string path = platform::Sandbox::documentsPath() + "/localdb4.sqlite";
    const char* check = state.range(0) ? "PRAGMA integrity_check" : "PRAGMA quick_check";
    std::string result;
    for (auto _ : state) {
        sqlite3* database = nullptr;
        sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, check, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }
    if (result != "ok") state.SkipWithError("the check did not pass");
    state.counters["megabytes"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_CheckStoreFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    folivan::ThreadManager::start();
    folivan::bench::runBenchmarks(argc, argv);
    return 0;
}
