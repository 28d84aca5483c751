#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>

#include "core/ThreadManager.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/storage/CloudStoreFixture.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

const char* const movedFiles[] = { "_thumbnail.jpg", "_processed.jpg", "_ocr.plist" };

// Documents moved between the local and the iCloud store on the "Document Update Thread", as the library
// asks for it.
class StoreMoveTest : public CloudStoreFixture {
protected:
    void SetUp() override {
        CloudStoreFixture::SetUp();
        platform::makeDirectories(m_container);
        ThreadManager::start();
        m_local = readyStore();
        m_cloud = readyCloudStore();
    }

    // A named document whose pages have the files processing leaves: thumbnail, processed page and
    // character boxes. The pages listed (by their place in the document, from 0) as unprocessed have only
    // their thumbnail and original.
    std::string documentWithPages(const std::shared_ptr<DocumentStore>& store, int count,
                                  std::set<int> unprocessed = {}) {
        auto first = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        auto document = first->document();
        document->setDocumentName("Moved");
        for (int i = 1; i < count; ++i) store->createNewPageForDocument(document);
        int index = 0;
        for (const auto& page : document->sortedPages()) {
            page->setStateIsOriginalSaved(true);
            writeFile(page->thumbnailFileURL());
            if (unprocessed.count(index++))
                writeFile(page->originalFileURL());
            else
                process(page);
        }
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }

    static void process(const std::shared_ptr<Page>& page) {
        platform::makeDirectories(std::filesystem::path(page->processedFileURL()).parent_path());
        writeFile(page->processedFileURL());
        page->setOcrCharBoxes({ CharBox::make('F', 1, 2, 3, 4) });
        page->setStateIsReady(true);
    }

    // Each file holds its own name, so that a file that lands in the wrong place shows.
    static void writeFile(const std::string& path) {
        std::string name = std::filesystem::path(path).filename();
        platform::makeDirectories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(path, platform::Data(name.begin(), name.end())));
    }

    // Whether the page's moved files are all in the store's place, with their contents, and none is left
    // in the other store's place.
    bool filesIn(const std::shared_ptr<DocumentStore>& store, const std::string& pageUUID) const {
        for (const char* suffix : movedFiles) {
            std::string name = pageUUID + suffix;
            auto bytes = platform::readFile(place(store, name));
            if (!bytes) return false;
            if (suffix != std::string("_ocr.plist") && std::string(bytes->begin(), bytes->end()) != name)
                return false;
            if (platform::fileExists(place(other(store), name))) return false;
        }
        return true;
    }

    std::string place(const std::shared_ptr<DocumentStore>& store, const std::string& name) const {
        return store->isCloud() ? m_container + "/Documents/" + name
                                : platform::Sandbox::documentsPath() + "/" + name;
    }
    std::shared_ptr<DocumentStore> other(const std::shared_ptr<DocumentStore>& store) const {
        return store == m_cloud ? m_local : m_cloud;
    }

    // moveToStoreInt as the library's move asks for it.
    bool move(const std::shared_ptr<DocumentStore>& target, const std::string& uuid) {
        bool moved = onDocumentThread([=] { return Document::moveToStoreInt(target, uuid); });
        // Every save of a move goes to a context that can take it.
        EXPECT_FALSE(consoleHas("SAVE CANCELLED"));
        return moved;
    }

    // Runs the work on the "Document Update Thread" and the main loop until its answer and the merges
    // that follow it have arrived. A move saves both stores for every page, each save waiting for the
    // disk: it counts as stuck only after a minute without a save.
    bool onDocumentThread(std::function<bool()> work) {
        auto answer = std::make_shared<std::atomic<int>>(-1);
        require(ThreadManager::documentThread()->perform([=] { *answer = work() ? 1 : 0; }),
                "the document thread took no work");
        require(runMainLoopWhileSaving([&] { return *answer >= 0; }, 60),
                "the move stopped saving without an answer");
        runMainLoopFor(1);
        return *answer == 1;
    }

    // The page UUIDs of the store's document, in page order, with their numbers.
    static std::vector<std::pair<std::string, std::int64_t>> pagesOf(
        const std::shared_ptr<DocumentStore>& store, const std::string& uuid) {
        std::vector<std::pair<std::string, std::int64_t>> pages;
        if (auto document = store->documentForUUID(uuid))
            for (const auto& page : document->sortedPages())
                pages.emplace_back(page->pageUUID(), page->pageNumber());
        return pages;
    }

    std::shared_ptr<DocumentStore> m_local;
    std::shared_ptr<DocumentStore> m_cloud;
};

TEST_F(StoreMoveTest, AProcessedDocumentMovesToICloudWithItsFilesAndBack) {
    std::string uuid = documentWithPages(m_local, 2);
    auto pages = pagesOf(m_local, uuid);

    ASSERT_TRUE(move(m_cloud, uuid));
    EXPECT_FALSE(m_local->documentForUUID(uuid));
    auto moved = m_cloud->documentForUUID(uuid);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->documentName(), "Moved");
    EXPECT_EQ(moved->categoryUUID(), DocumentPreset::classUuid);
    EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
    for (const auto& page : moved->sortedPages()) {
        EXPECT_TRUE(page->stateIsInCloud());
        EXPECT_TRUE(page->stateIsReady());
        EXPECT_TRUE(filesIn(m_cloud, page->pageUUID()));
        EXPECT_EQ(page->ocrCharBoxes().value_or(decltype(page->ocrCharBoxes())::value_type()).size(), 1u);
    }
    EXPECT_TRUE(consoleHas("] moving document " + uuid + " to cloud storage"));
    EXPECT_TRUE(consoleHas("]   - done"));
    EXPECT_EQ(Document::moveToStoreInt(m_cloud, uuid), true) << "already there";
    EXPECT_TRUE(consoleHas("Refusing to move document, already in correct store."));

    ASSERT_TRUE(move(m_local, uuid));
    EXPECT_FALSE(m_cloud->documentForUUID(uuid));
    EXPECT_EQ(pagesOf(m_local, uuid), pages);
    for (const auto& page : pages) EXPECT_TRUE(filesIn(m_local, page.first));
    EXPECT_FALSE(m_local->documentForUUID(uuid)->sortedPages().front()->stateIsInCloud());
}

TEST_F(StoreMoveTest, AnUnprocessedPageStopsTheMoveAndTheSplitDocumentMovesEitherWay) {
    std::string uuid = documentWithPages(m_local, 3, { 1 });
    auto pages = pagesOf(m_local, uuid);

    EXPECT_FALSE(move(m_cloud, uuid));
    EXPECT_EQ(pagesOf(m_cloud, uuid), decltype(pages){ pages[0] });
    EXPECT_EQ(pagesOf(m_local, uuid), decltype(pages)(pages.begin() + 1, pages.end()));
    EXPECT_TRUE(filesIn(m_cloud, pages[0].first));
    EXPECT_TRUE(filesIn(m_local, pages[2].first));
    // The unprocessed page keeps its thumbnail where it was, and its original.
    EXPECT_TRUE(platform::fileExists(place(m_local, pages[1].first + "_thumbnail.jpg")));
    EXPECT_FALSE(platform::fileExists(place(m_cloud, pages[1].first + "_thumbnail.jpg")));
    EXPECT_TRUE(platform::fileExists(place(m_local, pages[1].first + "_original.jpg")));

    // Back to where it came from: the iCloud part is the source.
    ASSERT_TRUE(move(m_local, uuid));
    EXPECT_FALSE(m_cloud->documentForUUID(uuid));
    EXPECT_EQ(pagesOf(m_local, uuid), pages);
    EXPECT_TRUE(filesIn(m_local, pages[0].first));

    // Once the page is processed the whole document moves.
    process(m_local->pageForUUID(pages[1].first));
    ASSERT_TRUE(m_local->documentForUUID(uuid)->commitSilent());
    ASSERT_TRUE(move(m_cloud, uuid));
    EXPECT_FALSE(m_local->documentForUUID(uuid));
    EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
    for (const auto& page : pages) EXPECT_TRUE(filesIn(m_cloud, page.first));
}

// A fault on the way leaves the page whole where it was: its record, its files back in place and no copy
// in the target store, which takes the document once the fault is gone.
TEST_F(StoreMoveTest, AFailedStepLeavesThePageWholeAndARetryCompletesTheMove) {
    struct Fault {
        const char* name;
        std::function<void(const std::string& page)> make;
        std::function<void(const std::string& page)> clear;
    };
    auto blockFile = [&](const char* suffix) {
        return Fault{ suffix,
                      [=, this](const std::string& page) {
                          platform::makeDirectories(place(m_cloud, page + suffix) + "/blocked");
                      },
                      [=, this](const std::string& page) {
                          std::filesystem::remove_all(place(m_cloud, page + suffix));
                      } };
    };
    auto cloudSql = [&](const std::string& sql) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(cloudDatabasePath().c_str(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(database);
    };
    const std::vector<Fault> faults = {
        blockFile("_processed.jpg"),
        blockFile("_ocr.plist"),
        { "save refused",
          [&](const std::string&) {
              cloudSql(
                  "CREATE TRIGGER refuse BEFORE INSERT ON \"Page\" BEGIN SELECT RAISE(ABORT, 'refused'); "
                  "END");
          },
          [&](const std::string&) { cloudSql("DROP TRIGGER refuse"); } },
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::string uuid = documentWithPages(m_local, 1);
        auto pages = pagesOf(m_local, uuid);
        fault.make(pages[0].first);

        EXPECT_FALSE(move(m_cloud, uuid));
        EXPECT_EQ(pagesOf(m_local, uuid), pages);
        EXPECT_FALSE(m_cloud->documentForUUID(uuid));
        EXPECT_TRUE(onDocumentThread([&] { return !m_cloud->threadManagedObjectContext()->hasChanges(); }));
        for (const char* suffix : movedFiles)
            EXPECT_TRUE(platform::fileExists(place(m_local, pages[0].first + suffix))) << suffix;

        fault.clear(pages[0].first);
        ASSERT_TRUE(move(m_cloud, uuid));
        EXPECT_FALSE(m_local->documentForUUID(uuid));
        EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
        EXPECT_TRUE(filesIn(m_cloud, pages[0].first));
    }
}

TEST_F(StoreMoveTest, AMergeAcrossTheStoresTakesThePagesAndTheirFiles) {
    std::string target = documentWithPages(m_local, 1);
    std::string source = documentWithPages(m_cloud, 2);
    auto sourcePages = pagesOf(m_cloud, source);

    ASSERT_TRUE(onDocumentThread([&] {
        Document::appendSrcDocumentInt(target, source);
        return true;
    }));

    EXPECT_FALSE(m_cloud->documentForUUID(source));
    auto merged = pagesOf(m_local, target);
    ASSERT_EQ(merged.size(), 3u);
    for (const auto& page : sourcePages) {
        EXPECT_NE(std::find(merged.begin(), merged.end(), page), merged.end()) << page.first;
        EXPECT_TRUE(filesIn(m_local, page.first));
    }
}

TEST_F(StoreMoveTest, MovesToICloudAreRefusedWhileItIsNotReady) {
    std::string uuid = documentWithPages(m_local, 1);
    std::filesystem::remove_all(m_container);
    EXPECT_FALSE(m_local->documentForUUID(uuid)->moveToCloud());
    EXPECT_FALSE(Document::moveToStoreInt(m_cloud, uuid));
    EXPECT_TRUE(consoleHas("iCloud is not ready, refusing to move."));
    runMainLoopFor(1);
    EXPECT_EQ(pagesOf(m_local, uuid).size(), 1u);
}

}  // namespace
}  // namespace folivan::testing
