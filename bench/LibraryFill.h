#pragma once
// The library the benchmarks measure: documents about 17 hours apart, newest first, of 1 to 5 pages,
// every third one's pages with recognised text, every page with its thumbnail file. Documents are named
// "Document <i>" (0 the newest) unless names are given: then the i-th document takes the i-th name (an
// empty one leaves it unnamed).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan::bench {

// Answers whether the library was saved.
inline bool fillLibrary(const std::shared_ptr<DocumentStore>& store, int count,
                        const std::vector<std::string>& names = {}) {
    auto picture = platform::BitmapContext::render(90, 120, [](platform::BitmapContext& context) {
        context.fillEllipse({ -200, -200, 500, 500 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = *platform::JpegCodec::encode(*picture, 0.15);
    for (int i = 0; i < count; ++i) {
        auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
        if (!document) return false;
        std::string name = i < static_cast<int>(names.size()) ? names[i] : "Document " + std::to_string(i);
        if (!name.empty()) document->setDocumentName(name);
        for (int p = 0; p <= i % 5; ++p) {
            auto page = store->createNewPageForDocument(document);
            page->setStateIsReady(true);
            if (i % 3 == 0)
                page->setSimpleOcrData("Invoice " + std::to_string(i) + " page " + std::to_string(p) +
                                       " total amount due within thirty days of the date above");
            platform::writeFileAtomically(page->thumbnailFileURL(), jpeg);
        }
        document->setStateIsReady(true);
        document->setLastModified(1736942400 - static_cast<std::int64_t>(i) * 60000);
    }
    return DocumentStore::commitMOC(store->threadManagedObjectContext(), true);
}

// Turns the main loop until the store is ready, at most as long as the set-up of any library takes;
// answers whether it became ready.
inline bool becomesReady(const std::shared_ptr<DocumentStore>& store) {
    return platform::RunLoop::main().runUntil([&] { return store->readinessStepRan(); }, 60) &&
           store->isReady();
}

// Fills the sandbox FOLIVAN_HOME names from a child process, so that the benchmark's own process opens
// the library cold, with none of the filling's memory at hand, as a user's launch does. Call it before any
// thread starts (the child is forked). Answers why the library was not filled; empty when it was.
inline std::string fillLibraryApart(int count) {
    enum Status { Filled, NotReady, NotSaved };
    pid_t child = fork();
    if (child == 0) {
        auto store = DocumentStore::localInstance();
        Status status = !becomesReady(store) ? NotReady : fillLibrary(store, count) ? Filled : NotSaved;
        DocumentStore::forgetInstances();
        platform::RunLoop::main().runFor(0.2);
        _exit(status);
    }
    if (child < 0) return "the filling process could not be started";
    // A child stuck anywhere must not hang the benchmark: it gets the store's set-up time and a generous
    // allowance for each document, then is stopped.
    const auto limit = std::chrono::duration<double>(60 + 0.05 * count);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return "the library was not filled within " + std::to_string(static_cast<int>(limit.count())) + " s";
    }
    if (ended != child) return "the filling process was lost";
    if (WIFSIGNALED(status)) return "the filling process ended on signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
        case Filled:
            return {};
        case NotReady:
            return "the filling process's library never became ready";
        case NotSaved:
            return "the filling process could not save the library";
        default:
            return "the filling process ended with status " + std::to_string(WEXITSTATUS(status));
    }
}

}  // namespace folivan::bench
