#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/DamagedDatabase.h"

namespace folivan::testing {
namespace {

namespace fs = std::filesystem;

class DamagedStoreTest : public StoreFixture {
protected:
    // A closed store with documents of two pages each, every page with its processed image.
    void makeLibrary(int documents) {
        auto store = readyStore();
        for (int i = 0; i < documents; ++i) {
            auto first = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
            auto second = store->createNewPageForDocument(first->document());
            for (const auto& page : { first, second }) {
                page->setStateIsReady(true);
                platform::writeFileAtomically(page->processedFileURL(), { 'j', 'p', 'g' });
            }
            first->document()->setStateIsReady(true);
            ASSERT_TRUE(first->document()->commitSilent());
        }
        closeStore();
    }
    void closeStore() {
        runMainLoopFor(1);
        DocumentStore::forgetInstances();
        checkpointDatabase(localDatabasePath());
    }
    std::vector<std::string> keptCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(platform::Sandbox::documentsPath())) {
            std::string name = entry.path().filename();
            if (name.starts_with("localdb4.sqlite.damaged-") && !name.ends_with("-wal") &&
                !name.ends_with("-shm"))
                names.push_back(name);
        }
        return names;
    }
    size_t pageFileCount() const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(platform::Sandbox::documentsPath()))
            count += entry.path().filename().string().ends_with("_processed.jpg");
        return count;
    }
    void TearDown() override {
        DocumentStore::setBeforeSetUpStep({});
        StoreFixture::TearDown();
    }
    // The damage is done once the file passed its check at opening, before the maintenance reads it.
    void damageBeforeMaintenance(std::function<void()> damage) {
        DocumentStore::setBeforeSetUpStep([damage = std::move(damage), done = false](auto step) mutable {
            if (step == DocumentStore::SetUpStep::Maintenance && !std::exchange(done, true)) damage();
        });
    }
    void clearDocuments() {
        DocumentStore::forgetInstances();
        fs::remove_all(platform::Sandbox::documentsPath());
        fs::create_directories(platform::Sandbox::documentsPath());
    }
};

TEST_F(DamagedStoreTest, ADamagedFileIsKeptAsideReportedAndNeverWritten) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        { "emptied index page",
          [&] {
              emptyDatabasePage(localDatabasePath(), rootPageOf(localDatabasePath(), "Page_document"));
              ASSERT_FALSE(passesIntegrityCheck(localDatabasePath()));
          } },
        // Every page parses, so only a check of the indexes against their tables finds these.
        { "page index that lists nothing",
          [&] {
              makeEmptyIndexLeaf(localDatabasePath(), rootPageOf(localDatabasePath(), "Page_document"));
              ASSERT_TRUE(passesQuickCheck(localDatabasePath()));
          } },
        { "document index that lists nothing",
          [&] {
              makeEmptyIndexLeaf(localDatabasePath(),
                                 rootPageOf(localDatabasePath(), "Document_documentUUID"));
              ASSERT_TRUE(passesQuickCheck(localDatabasePath()));
          } },
        { "truncated",
          [&] { fs::resize_file(localDatabasePath(), fs::file_size(localDatabasePath()) / 3); } },
        { "garbage",
          [&] {
              std::ofstream file(localDatabasePath(), std::ios::binary | std::ios::trunc);
              for (int i = 0; i < 10000; ++i) file.put(static_cast<char>((i * 31) ^ (i >> 3)));
          } },
        { "text",
          [&] { std::ofstream(localDatabasePath(), std::ios::trunc) << "Shopping list:\nmilk\nbread\n"; } },
        { "folder",
          [&] {
              fs::remove(localDatabasePath());
              fs::create_directories(localDatabasePath() + "/something");
          } },
        { "empty file beside page files", [&] { fs::resize_file(localDatabasePath(), 0); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDocuments();
        makeLibrary(3);
        c.damage();
        std::string before = m_root + "/before";
        fs::remove_all(before);
        ASSERT_TRUE(platform::PersistentStoreCoordinator::copyStoreFiles(localDatabasePath(), before));

        for (int launch = 0; launch < 2; ++launch) {
            DocumentStore::forgetInstances();
            auto store = openedStore();
            EXPECT_FALSE(store->isReady());
            EXPECT_EQ(store->openProblem(), DocumentStore::OpenProblem::Damaged);
            EXPECT_FALSE(store->createNewOrphanPageForCategory(DocumentPreset::classUuid));
            // One copy, however often the damaged file is found again.
            ASSERT_EQ(keptCopies(), std::vector<std::string>{ store->keptCopyName() });
            EXPECT_TRUE(platform::PersistentStoreCoordinator::sameStoreFiles(
                platform::Sandbox::documentsPath() + "/" + store->keptCopyName(), before));
            EXPECT_TRUE(platform::PersistentStoreCoordinator::sameStoreFiles(localDatabasePath(), before));
            EXPECT_EQ(pageFileCount(), 6u);
            EXPECT_FALSE(consoleHas("Removing orphaned"));
        }
    }
}

// A crash leaves the last commits in the journal, beside a file that may then be found damaged: the copy
// kept aside holds the journal as the crash left it, byte for byte.
TEST_F(DamagedStoreTest, TheKeptCopyHoldsTheJournalACrashLeft) {
    makeLibrary(2);
    const std::string file = localDatabasePath();
    // Found now: whatever opens the file later would put the journal's pages into it on closing.
    const int indexPage = rootPageOf(file, "Page_document");
    const int pageSize = std::stoi(runDatabaseSql(file, "PRAGMA page_size"));
    const std::string crashed = m_root + "/crashed", reference = m_root + "/reference";
    fs::create_directories(crashed);
    fs::create_directories(reference);
    auto copyFiles = [&](const std::string& from, const std::string& to) {
        for (const char* suffix : { "", "-wal", "-shm" }) {
            if (fs::exists(from + suffix))
                fs::copy_file(from + suffix, to + suffix, fs::copy_options::overwrite_existing);
        }
    };
    {
        // Another connection commits with its checkpoints off; its files are taken as they are on disk
        // while it is still open, as a crash at that moment would leave them.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        std::string sql = "PRAGMA wal_autocheckpoint=0;";
        for (int i = 0; i < 3; ++i) {
            std::string n = std::to_string(i);
            sql += "INSERT INTO Document (_pk, _version, documentUUID, categoryUUID, stateIsReady) VALUES (" +
                   std::to_string(900 + i) + ", 1, 'D0000000-0000-4000-8000-00000000000" + n + "', '" +
                   DocumentPreset::classUuid + "', 1);";
        }
        ASSERT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        copyFiles(file, crashed + "/localdb4.sqlite");
        sqlite3_close(database);
    }
    for (const char* suffix : { "", "-wal", "-shm" }) fs::remove(file + suffix);
    copyFiles(crashed + "/localdb4.sqlite", file);
    ASSERT_GT(fs::file_size(file + "-wal"), 0u) << "the journal holds the last commits";
    {
        // Damage where the journal holds nothing: the file's page index.
        std::fstream damaged(file, std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(static_cast<std::streamoff>(indexPage - 1) * pageSize);
        damaged.write(std::string(static_cast<size_t>(pageSize), '\0').data(), pageSize);
        ASSERT_TRUE(damaged.good());
    }
    copyFiles(file, reference + "/localdb4.sqlite");

    auto store = openedStore();
    ASSERT_EQ(store->openProblem(), DocumentStore::OpenProblem::Damaged);
    ASSERT_FALSE(store->keptCopyName().empty());
    std::string copy = platform::Sandbox::documentsPath() + "/" + store->keptCopyName();
    for (const char* suffix : { "", "-wal" }) {
        SCOPED_TRACE(std::string("file") + suffix);
        auto expected = platform::readFile(reference + "/localdb4.sqlite" + suffix);
        ASSERT_TRUE(expected);
        EXPECT_EQ(platform::readFile(copy + suffix), expected);
        EXPECT_EQ(platform::readFile(file + suffix), expected) << "the file is left as it was";
    }
    // The copy, opened apart from the damaged file, still has the journal's documents.
    DocumentStore::forgetInstances();
    fs::remove(copy + "-shm");
    EXPECT_EQ(runDatabaseSql(copy, "SELECT count(*) FROM Document NOT INDEXED"), "5");
}

TEST_F(DamagedStoreTest, AnEmptyFileWithoutPageFilesIsANewStore) {
    std::ofstream(localDatabasePath()).close();
    auto store = readyStore();
    EXPECT_EQ(store->openProblem(), DocumentStore::OpenProblem::None);
    EXPECT_TRUE(keptCopies().empty());
    EXPECT_TRUE(store->createNewOrphanPageForCategory(DocumentPreset::classUuid)->document()->commit());
}

TEST_F(DamagedStoreTest, MaintenanceDeletesNothingWhenAReadFails) {
    makeLibrary(3);
    // The file passes its check when it opens, then the pages' table goes bad before the maintenance
    // reads it.
    damageBeforeMaintenance(
        [this] { emptyDatabasePage(localDatabasePath(), rootPageOf(localDatabasePath(), "Page")); });
    auto store = openedStore();
    EXPECT_TRUE(consoleHas("Maintenance skipped: the database could not be read"));
    EXPECT_FALSE(consoleHas("Removing orphaned"));
    closeStore();
    EXPECT_EQ(pageFileCount(), 6u);
    // The next launch finds the damage and keeps the file aside, all three documents still in it.
    auto reopened = openedStore();
    EXPECT_EQ(reopened->openProblem(), DocumentStore::OpenProblem::Damaged);
    EXPECT_EQ(keptCopies().size(), 1u);
}

TEST_F(DamagedStoreTest, MaintenanceKeepsDocumentsWhosePagesAnIndexNoLongerLists) {
    makeLibrary(3);
    // The index goes bad after the check at opening. Whether the pages are read through it (the documents
    // then read as empty, and the pages' own rows keep them) or not, no document goes.
    damageBeforeMaintenance([this] {
        makeEmptyIndexLeaf(localDatabasePath(), rootPageOf(localDatabasePath(), "Page_document"));
    });
    openedStore();
    EXPECT_FALSE(consoleHas("Removing orphaned"));
    closeStore();
    EXPECT_EQ(runDatabaseSql(localDatabasePath(), "SELECT count(*) FROM Document NOT INDEXED"), "3");
    EXPECT_EQ(runDatabaseSql(localDatabasePath(), "SELECT count(*) FROM Page NOT INDEXED"), "6");
    EXPECT_EQ(pageFileCount(), 6u);
    EXPECT_EQ(openedStore()->openProblem(), DocumentStore::OpenProblem::Damaged);
}

TEST_F(DamagedStoreTest, PagesWhoseDocumentIsMissingAreOrphans) {
    makeLibrary(2);
    auto store = readyStore();
    auto documents = store->documentList();
    ASSERT_EQ(documents.size(), 2u);
    auto lost = documents.front()->sortedPages().front();
    std::string lostUUID = lost->pageUUID();
    std::string lostFile = lost->processedFileURL();
    closeStore();
    runDatabaseSql(localDatabasePath(),
                   "UPDATE Page SET document = 999999 WHERE pageUUID = '" + lostUUID + "'");

    store = readyStore();
    EXPECT_TRUE(consoleHas("Removing orphaned page " + lostUUID));
    EXPECT_FALSE(store->pageForUUID(lostUUID));
    EXPECT_FALSE(platform::fileExists(lostFile));
    EXPECT_EQ(store->documentList().size(), 2u);
}

TEST_F(DamagedStoreTest, AFullDiskAtOpeningLeavesTheFileAsItWas) {
    makeLibrary(1);
    std::string before = m_root + "/before";
    ASSERT_TRUE(platform::PersistentStoreCoordinator::copyStoreFiles(localDatabasePath(), before));
    // A file size limit of nothing stands in for a disk with no room left.
    std::shared_ptr<DocumentStore> store;
    withFileSizeLimit(0, [&] { store = openedStore(); });
    EXPECT_FALSE(store->isReady());
    EXPECT_EQ(store->openProblem(), DocumentStore::OpenProblem::Unavailable);
    EXPECT_TRUE(keptCopies().empty());
    EXPECT_TRUE(platform::PersistentStoreCoordinator::sameStoreFiles(localDatabasePath(), before));
}

}  // namespace
}  // namespace folivan::testing
