#pragma once
// The library the benchmarks measure: documents about 17 hours apart, newest first, of 1 to 5 pages,
// every third one's pages with recognised text, every page with its thumbnail file. Documents are named
// "Document <i>" (0 the newest) unless names are given: then the i-th document takes the i-th name (an
// empty one leaves it unnamed).

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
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

inline void fillLibrary(const std::shared_ptr<DocumentStore>& store, int count,
                        const std::vector<std::string>& names = {}) {
    auto picture = platform::BitmapContext::render(90, 120, [](platform::BitmapContext& context) {
        context.fillEllipse({ -200, -200, 500, 500 }, { 0.92, 0.9, 0.85, 1 });
    });
    auto jpeg = *platform::JpegCodec::encode(*picture, 0.15);
    for (int i = 0; i < count; ++i) {
        auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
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
    store->commitThread();
}

// Fills the sandbox FOLIVAN_HOME names from a child process, so that the benchmark's own process opens
// the library cold, with none of the filling's memory at hand, as a user's launch does. Call it before any
// thread starts; answers whether the child filled it.
inline bool fillLibraryApart(int count) {
    pid_t child = fork();
    if (child == 0) {
        auto store = DocumentStore::localInstance();
        bool ready = platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 60);
        if (ready) fillLibrary(store, count);
        DocumentStore::forgetInstances();
        platform::RunLoop::main().runFor(0.2);
        _exit(ready ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace folivan::bench
