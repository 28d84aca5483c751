// The migration of an earlier version's data at launch: --size=N document folders of 1 to 3 pages (each
// page with its image, scanned image, original, thumbnail and, on every third folder, its text file),
// made in a sandbox before the measurement, turned into documents of a ready local store by the
// application delegate (migration_ms). The run fails when any folder is left or the library does not
// hold every document after it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "bench/BenchmarkSize.h"
#include "bench/LibraryFill.h"
#include "core/ThreadManager.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::DocumentStore;
using platform::Dictionary;
using platform::Value;

int folderCount = 1000;

// Written without syncing: how the folders came to be is not what is measured.
void writeFile(const std::string& path, const platform::Data& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void makeLegacyFolders(const std::string& documents, int count) {
    const platform::Data bytes(600, 'j');
    for (int i = 0; i < count; ++i) {
        std::string folder = documents + "/doc" + std::to_string(i);
        platform::makeDirectories(folder);
        Dictionary list{ { "title", "Folder " + std::to_string(i) },
                         { "date", 86400 * (i + 1) },
                         { "typeuid", i % 9 } };
        int pages = 1 + i % 3;
        list["pages"] = pages;
        for (int p = 1; p <= pages; ++p) {
            std::string n = std::to_string(p);
            Dictionary page{ { "width", 210.0 },
                             { "height", 297.0 },
                             { "imagePath", n + ".jpg" },
                             { "hqScannedImage", n + "-hq.jpg" },
                             { "originalImage", n + "-orig.jpg" },
                             { "thumbPath", n + "-thumb.jpg" },
                             { "ocrText", i % 3 == 0 ? "Invoice " + n : "" },
                             { "ocrWidth", 1000 },
                             { "ocrHeight", 1400 } };
            if (i % 3 == 0) {
                page["ocrPath"] = n + ".ocr";
                writeFile(folder + "/" + n + ".ocr", bytes);
            }
            for (const char* suffix : { ".jpg", "-hq.jpg", "-orig.jpg", "-thumb.jpg" })
                writeFile(folder + "/" + n + suffix, bytes);
            list[n] = page;
        }
        writeFile(folder + "/pages.plist",
                  platform::PropertyList::toData(Value(list), platform::PropertyList::Format::XML));
    }
}

int legacyFoldersLeft(const std::string& documents) {
    int left = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(documents, error))
        left += entry.path().filename().string().rfind("doc", 0) == 0;
    return left;
}

void Migrate(benchmark::State& state) {
    std::string home = folivan::testing::makeTemporaryFolder("migration-bench");
    platform::Sandbox::setRoot(home);
    std::string documents = platform::Sandbox::documentsPath();
    folivan::ThreadManager::start();
    for (auto _ : state) {
        state.PauseTiming();
        makeLegacyFolders(documents, folderCount);
        auto store = DocumentStore::localInstance();
        if (!folivan::bench::becomesReady(store)) {
            state.SkipWithError("the library did not become ready within 60 s");
            break;
        }
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        {
            folivan::AppDelegate delegate;
            delegate.migrateOldFolivanData({});
        }
        state.counters["migration_ms"] = folivan::bench::secondsSince(start) * 1e3;
        if (legacyFoldersLeft(documents) != 0 ||
            static_cast<int>(store->documentList().size()) != folderCount) {
            state.SkipWithError("the migration left folders or lost documents");
            break;
        }
    }
    platform::RunLoop::main().runFor(0.5);
    DocumentStore::forgetInstances();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    folivan::bench::runSizedBenchmark(argc, argv, "Migrate", folderCount, Migrate, 1);
    return 0;
}
