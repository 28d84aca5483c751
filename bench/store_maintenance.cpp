// The local store's start-up maintenance pass at a size (--size=N documents, filled as the library
// benchmark fills them, by another process): the look over every document and page that removes empty
// documents and orphaned pages, repairs unknown categories and ready flags, and removes the pages an
// earlier run left without their original, in a context of its own as the store's set-up runs it. The
// library it finds needs no change, as a user's mostly does. Each repetition is one pass in a fresh
// context, whose connection starts with an empty cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/BenchmarkRun.h"
#include "bench/BenchmarkSize.h"
#include "bench/FilledLibrary.h"
#include "storage/DocumentStore.h"
#include "storage/PageTakeBack.h"

namespace {

using folivan::DocumentStore;

int documentCount = 1000;
std::unique_ptr<folivan::bench::FilledLibrary> library;

void Maintenance(benchmark::State& state) {
    library->use();
    if (!library->error().empty()) {
        state.SkipWithError(library->error().c_str());
        return;
    }
    auto store = DocumentStore::localInstance();
    if (!folivan::bench::becomesReady(store)) {
        state.SkipWithError("the library did not become ready within 60 s");
        DocumentStore::forgetInstances();
        return;
    }
    bool changed = false;
    for (auto _ : state) {
        store->withOwnContext([&] {
            changed = store->doMaintenance() || changed;
            changed = folivan::PageTakeBack::removeLeftovers(*store).pages > 0 || changed;
        });
    }
    if (changed) state.SkipWithError("the pass changed the filled library");
    DocumentStore::forgetInstances();
}

}  // namespace

int main(int argc, char** argv) {
    documentCount = folivan::bench::takeSize(argc, argv, documentCount);
    library = std::make_unique<folivan::bench::FilledLibrary>("maintenance-bench", documentCount);
    int status = folivan::bench::runSizedBenchmark(argc, argv, "Maintenance", documentCount, Maintenance, 20);
    library.reset();
    return status;
}
