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
#include "storage/UploadTarget.h"
#include "tests/storage/CloudStoreFixture.h"
#include "tests/storage/InstallationProcess.h"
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

// A page that cannot move yet keeps the whole document where it is, so it is never left in two halves.
TEST_F(StoreMoveTest, AnUnprocessedPageKeepsTheWholeDocumentWhereItIsUntilItIsProcessed) {
    std::string uuid = documentWithPages(m_local, 3, { 1 });
    auto pages = pagesOf(m_local, uuid);

    EXPECT_FALSE(move(m_cloud, uuid));
    EXPECT_EQ(pagesOf(m_local, uuid), pages);
    EXPECT_FALSE(m_cloud->documentForUUID(uuid));
    EXPECT_TRUE(filesIn(m_local, pages[0].first));
    EXPECT_TRUE(filesIn(m_local, pages[2].first));
    // The unprocessed page keeps its thumbnail where it was, and its original.
    EXPECT_TRUE(platform::fileExists(place(m_local, pages[1].first + "_thumbnail.jpg")));
    EXPECT_FALSE(platform::fileExists(place(m_cloud, pages[1].first + "_thumbnail.jpg")));
    EXPECT_TRUE(platform::fileExists(place(m_local, pages[1].first + "_original.jpg")));
    EXPECT_TRUE(DocumentStore::movesUnderWay().empty());

    // Once the page is processed the whole document moves.
    process(m_local->pageForUUID(pages[1].first));
    ASSERT_TRUE(m_local->documentForUUID(uuid)->commitSilent());
    ASSERT_TRUE(move(m_cloud, uuid));
    EXPECT_FALSE(m_local->documentForUUID(uuid));
    EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
    for (const auto& page : pages) EXPECT_TRUE(filesIn(m_cloud, page.first));
}

// A fault on the way leaves the page whole where it was: its record, its files back in place and no copy
// in the target store, which takes the document once the fault is gone. Pages moved before the faulty one
// come back, so the document stays whole.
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
          [&](const std::string& page) {
              cloudSql("CREATE TRIGGER refuse BEFORE INSERT ON \"Page\" WHEN NEW.pageUUID = '" + page +
                       "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
          },
          [&](const std::string&) { cloudSql("DROP TRIGGER refuse"); } },
    };
    for (int count : { 1, 2 }) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(fault.name) + " on page " + std::to_string(count));
            std::string uuid = documentWithPages(m_local, count);
            auto pages = pagesOf(m_local, uuid);
            fault.make(pages.back().first);

            EXPECT_FALSE(move(m_cloud, uuid));
            EXPECT_EQ(pagesOf(m_local, uuid), pages);
            EXPECT_FALSE(m_cloud->documentForUUID(uuid));
            EXPECT_TRUE(
                onDocumentThread([&] { return !m_cloud->threadManagedObjectContext()->hasChanges(); }));
            for (const auto& page : pages) {
                for (const char* suffix : movedFiles)
                    EXPECT_TRUE(platform::fileExists(place(m_local, page.first + suffix))) << suffix;
            }
            EXPECT_TRUE(DocumentStore::movesUnderWay().empty());

            fault.clear(pages.back().first);
            ASSERT_TRUE(move(m_cloud, uuid));
            EXPECT_FALSE(m_local->documentForUUID(uuid));
            EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
            for (const auto& page : pages) EXPECT_TRUE(filesIn(m_cloud, page.first));
        }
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

// Moves cut short after each of their steps: the sandbox's files as the move had left them on disk at that
// moment are opened again, as the next launch after a kill opens them, and the move is finished by that
// launch or by the next move the user asks for.
class InterruptedMoveTest : public StoreMoveTest {
protected:
    void TearDown() override {
        Document::setAfterMoveStep(nullptr);
        ThreadManager::start();
        StoreMoveTest::TearDown();
        std::error_code error;
        for (const auto& folder : m_snapshots) std::filesystem::remove_all(folder, error);
    }

    // The sandbox as it stood after each step of the document's move to the target.
    std::vector<std::string> stepsOfMove(const std::shared_ptr<DocumentStore>& target,
                                         const std::string& uuid) {
        std::vector<std::string> steps;
        Document::setAfterMoveStep([&] { steps.push_back(snapshot()); });
        EXPECT_TRUE(move(target, uuid));
        Document::setAfterMoveStep(nullptr);
        return steps;
    }

    // A copy of the sandbox's files. Each journal's shared index is left out: the next opening rebuilds
    // it from the journal, as it does after a kill.
    std::string snapshot() {
        std::string folder = makeTemporaryFolder("folivan-move-step");
        m_snapshots.push_back(folder);
        std::filesystem::copy(m_root, folder, std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().string().ends_with("-shm")) std::filesystem::remove(entry.path());
        }
        return folder;
    }

    // Lets go of the stores, puts the snapshot's files in the sandbox and opens both stores again. A launch
    // without its "Document Update Thread" finishes no move: the thread is started once the stores are
    // ready.
    void relaunchFrom(const std::string& snapshot, bool withDocumentThread) {
        runMainLoopFor(1);
        DocumentStore::forgetInstances();
        if (!withDocumentThread) ThreadManager::stop();
        for (const auto& entry : std::filesystem::directory_iterator(m_root))
            std::filesystem::remove_all(entry.path());
        std::filesystem::copy(snapshot, m_root, std::filesystem::copy_options::recursive);
        m_local = readyStore();
        m_cloud = readyCloudStore();
        if (!withDocumentThread) ThreadManager::start();
    }

    // How many times the library's lists of both stores hold the document.
    int timesListed(const std::string& uuid) {
        int count = 0;
        for (const auto& store : { m_local, m_cloud }) {
            for (const auto& document : store->documentListForCategory(DocumentPreset::classUuid))
                count += document->documentUUID() == uuid;
        }
        return count;
    }

    // How many times the stores hand the document to the upload queue.
    int timesNeedingUpload(const std::string& uuid) {
        int count = 0;
        for (const auto& store : { m_local, m_cloud }) {
            for (const auto& document :
                 store->documentsInNeedOfUpload().value_or(std::vector<std::shared_ptr<Document>>()))
                count += document->documentUUID() == uuid;
        }
        return count;
    }

    // The document is whole in the store and nowhere else: every page with its number, its files with
    // their bytes and its character boxes, no record of it in the other store, no move left under way,
    // and the library lists it once (and the upload queue gets it, when it has an upload to make).
    void expectWholeIn(const std::shared_ptr<DocumentStore>& store, const std::string& uuid,
                       const std::vector<std::pair<std::string, std::int64_t>>& pages) {
        EXPECT_EQ(pagesOf(store, uuid), pages);
        EXPECT_FALSE(other(store)->documentForUUID(uuid));
        for (const auto& [page, number] : pages) {
            EXPECT_TRUE(filesIn(store, page)) << page;
            EXPECT_FALSE(other(store)->pageForUUID(page)) << page;
            auto record = store->pageForUUID(page);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->stateIsInCloud(), store->isCloud());
            EXPECT_EQ(record->ocrCharBoxes().value_or(decltype(record->ocrCharBoxes())::value_type()).size(),
                      1u);
        }
        EXPECT_TRUE(DocumentStore::movesUnderWay().empty());
        EXPECT_EQ(timesListed(uuid), 1);
        auto document = store->documentForUUID(uuid);
        EXPECT_EQ(timesNeedingUpload(uuid), document && document->uploadTargets() ? 1 : 0);
    }

    std::vector<std::string> m_snapshots;
};

// Which way the move goes, and what finishes it: the next launch, or the next move the user asks for
// (with it found unfinished first).
struct CutShortMove {
    bool toCloud;
    bool byLaunch;
};

class CutShortMoveTest : public InterruptedMoveTest, public ::testing::WithParamInterface<CutShortMove> {};

TEST_P(CutShortMoveTest, AMoveCutShortAfterAnyStepIsFinishedAndTheDocumentIsWholeInOneStore) {
    const auto [toCloud, byLaunch] = GetParam();
    const int pageCount = 2;
    auto source = toCloud ? m_local : m_cloud;
    std::string uuid = documentWithPages(source, pageCount);
    auto pages = pagesOf(source, uuid);
    // Ready, with an upload to make: it goes to the upload queue only whole.
    auto document = source->documentForUUID(uuid);
    document->setStateIsReady(true);
    document->uploadTo(UploadTarget::initWithName("Manual Dropbox", { "/Scans" }, UploadTypeDropbox));
    ASSERT_TRUE(document->commitSilent());
    // The move recorded, for each page its three files, its new record and the old one's removal, and
    // the whole document moved.
    auto steps = stepsOfMove(toCloud ? m_cloud : m_local, uuid);
    ASSERT_EQ(steps.size(), 2u + 5u * pageCount);

    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE("cut short after step " + std::to_string(step + 1));
        if (byLaunch) {
            relaunchFrom(steps[step], true);
            ASSERT_TRUE(runMainLoopUntil([] { return DocumentStore::movesUnderWay().empty(); }, 60));
            ASSERT_TRUE(onDocumentThread([] { return true; }));
            expectWholeIn(toCloud ? m_cloud : m_local, uuid, pages);
            continue;
        }
        // Unfinished, the document is shown nowhere; the next move, either way, makes it whole.
        relaunchFrom(steps[step], false);
        EXPECT_EQ(timesListed(uuid), 0);
        EXPECT_EQ(timesNeedingUpload(uuid), 0);
        EXPECT_TRUE(DocumentStore::isMoveUnderWay(uuid));
        bool back = step % 2 == 1;
        auto destination = toCloud != back ? m_cloud : m_local;
        ASSERT_TRUE(move(destination, uuid));
        expectWholeIn(destination, uuid, pages);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, CutShortMoveTest,
                         ::testing::Values(CutShortMove{ true, true }, CutShortMove{ true, false },
                                           CutShortMove{ false, true }, CutShortMove{ false, false }),
                         [](const ::testing::TestParamInfo<CutShortMove>& info) {
                             return std::string(info.param.toCloud ? "ToICloud" : "ToTheDevice") +
                                    (info.param.byLaunch ? "FinishedByTheNextLaunch"
                                                         : "FinishedByTheNextMove");
                         });

// A file found in both places is whole in both (a copy takes its name only when complete): the same bytes
// twice are one file moved, and of two versions the later one is kept.
TEST_F(InterruptedMoveTest, AFileFoundInBothPlacesIsKeptOnceInItsLatestVersion) {
    struct Case {
        const char* name;
        const char* sourceBytes;  // nullptr: the same bytes as the moved file
        int sourceAge;            // seconds before the moved file was last written
        const char* kept;         // nullptr: the moved file's bytes
    };
    const Case cases[] = {
        { "the same bytes", nullptr, 0, nullptr },
        { "an older version", "older", 60, nullptr },
        { "a newer version", "newer", -60, "newer" },
    };
    std::string uuid = documentWithPages(m_local, 1);
    auto pages = pagesOf(m_local, uuid);
    auto steps = stepsOfMove(m_cloud, uuid);
    ASSERT_GE(steps.size(), 2u);
    const std::string thumbnail = pages[0].first + "_thumbnail.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut short once the thumbnail had moved, and found again where it was.
        relaunchFrom(steps[1], false);
        std::string moved = place(m_cloud, thumbnail), left = place(m_local, thumbnail);
        ASSERT_TRUE(platform::fileExists(moved));
        ASSERT_FALSE(platform::fileExists(left));
        auto movedBytes = *platform::readFile(moved);
        if (c.sourceBytes) {
            std::string bytes = c.sourceBytes;
            ASSERT_TRUE(platform::writeFileAtomically(left, platform::Data(bytes.begin(), bytes.end())));
        } else {
            std::filesystem::copy_file(moved, left);
        }
        auto movedTime = std::filesystem::last_write_time(moved);
        std::filesystem::last_write_time(left, movedTime - std::chrono::seconds(c.sourceAge));

        ASSERT_TRUE(move(m_cloud, uuid));
        EXPECT_FALSE(platform::fileExists(left));
        auto kept = platform::readFile(moved);
        ASSERT_TRUE(kept);
        std::string expected = c.kept ? c.kept : std::string(movedBytes.begin(), movedBytes.end());
        EXPECT_EQ(std::string(kept->begin(), kept->end()), expected);
        EXPECT_EQ(pagesOf(m_cloud, uuid), pages);
        EXPECT_FALSE(m_local->documentForUUID(uuid));
        EXPECT_TRUE(DocumentStore::movesUnderWay().empty());
    }
}

// A move found cut short that cannot be finished, because a page that cannot move yet joined the
// document since, brings back what had gone ahead: the document is whole where it was.
TEST_F(InterruptedMoveTest, AMoveThatCannotBeFinishedTakesBackWhatWentAhead) {
    std::string uuid = documentWithPages(m_local, 2);
    auto pages = pagesOf(m_local, uuid);
    auto steps = stepsOfMove(m_cloud, uuid);
    // After the first page's thumbnail went, and after the whole first page went.
    for (size_t step : { 1u, 5u }) {
        SCOPED_TRACE("cut short after step " + std::to_string(step + 1));
        relaunchFrom(steps[step], false);
        auto source = m_local->documentForUUID(uuid);
        ASSERT_TRUE(source);
        auto added = m_local->createNewPageForDocument(source);
        writeFile(added->thumbnailFileURL());
        ASSERT_TRUE(source->commitSilent());
        auto withAdded = pages;
        withAdded.emplace_back(added->pageUUID(), added->pageNumber());

        EXPECT_FALSE(move(m_cloud, uuid));
        EXPECT_EQ(pagesOf(m_local, uuid), withAdded);
        EXPECT_FALSE(m_cloud->documentForUUID(uuid));
        for (const auto& page : pages) EXPECT_TRUE(filesIn(m_local, page.first)) << page.first;
        EXPECT_TRUE(DocumentStore::movesUnderWay().empty());
        EXPECT_EQ(timesListed(uuid), 1);
    }
}

// The same with a real kill: the installation, a process of its own on this sandbox, is killed in the
// middle of a move, between two pages and within one, and this process, launched on its files, finishes it.
TEST_F(InterruptedMoveTest, AMoveWhoseProcessIsKilledIsFinishedByTheNextLaunch) {
    const int pageCount = 3;
    for (bool toCloud : { true, false }) {
        for (int killedAfter : { 6, 9 }) {
            SCOPED_TRACE(std::string(toCloud ? "to iCloud" : "to the device") + ", killed after step " +
                         std::to_string(killedAfter));
            auto source = toCloud ? m_local : m_cloud;
            std::string uuid = documentWithPages(source, pageCount);
            auto pages = pagesOf(source, uuid);
            runMainLoopFor(1);
            DocumentStore::forgetInstances();
            {
                InstallationProcess installation(m_root, m_container);
                ASSERT_EQ(installation.send("open"), "ready cloud=1");
                EXPECT_EQ(installation.send("move-killed " + uuid + (toCloud ? " cloud " : " local ") +
                                            std::to_string(killedAfter)),
                          "");
                EXPECT_EQ(installation.quit(), -1);
            }
            m_local = readyStore();
            m_cloud = readyCloudStore();
            ASSERT_TRUE(runMainLoopUntil([] { return DocumentStore::movesUnderWay().empty(); }, 60));
            ASSERT_TRUE(onDocumentThread([] { return true; }));
            expectWholeIn(toCloud ? m_cloud : m_local, uuid, pages);
        }
    }
}

}  // namespace
}  // namespace folivan::testing
