/*
 * Follows the store from opening to readiness: what it refuses before, what the maintenance pass
 * repairs or removes, when the change notice is posted and what happens if the file cannot be
 * opened. The typical test fills a store, commits, reopens it and then checks records, files,
 * console lines and notices. Readiness and delayed notices arrive through the main loop, so the
 * tests run it explicitly, either until a condition holds or for a second to show that nothing
 * more comes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PageTakeBack.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

// Adds no set-up that waits for a ready store, so each test decides how far the opening has gone
// when it starts.
class DocumentStoreReadinessTest : public StoreFixture {};

// The main loop is not run until the last line, which keeps the store unready while the cases go
// through. Each operation has to return its empty answer and log one refusal.
TEST_F(DocumentStoreReadinessTest, BeforeReadinessEveryOperationRefusesWithItsOwnLine) {
    auto store = DocumentStore::localInstance();
    ASSERT_FALSE(store->isReady());
    struct Case {
        // The word that closes the log line. It is not always the method's name: the three ways to
        // create a page all end in createNewOrphanPage.
        const char* ending;
        std::function<bool()> answersNothing;
    };
    const std::vector<Case> cases = {
        { "documentForUUID", [&] { return !store->documentForUUID("A"); } },
        { "pageForUUID", [&] { return !store->pageForUUID("A"); } },
        { "documentList", [&] { return store->documentList().empty(); } },
        { "documentListFor",
          [&] { return store->documentListForCategory(DocumentPreset::classUuid).empty(); } },
        { "documentsInNeedOfUpload", [&] { return !store->documentsInNeedOfUpload(); } },
        { "pagesInNeedOfProcessing", [&] { return store->pagesInNeedOfProcessing().empty(); } },
        { "createNewDocument",
          [&] { return !store->createNewDocumentForCategory(DocumentPreset::classUuid); } },
        { "createNewOrphanPage", [&] { return !store->createNewPageForDocument(nullptr); } },
        { "createNewOrphanPage", [&] { return !store->createNewPageForDocumentUUID("A"); } },
        { "createNewOrphanPage",
          [&] { return !store->createNewOrphanPageForCategory(DocumentPreset::classUuid); } },
        { "deletePage", [&] { return !store->deletePage("A"); } },
        { "deleteDocument", [&] { return !store->deleteDocument("A"); } },
    };
    for (const auto& c : cases) {
        // Restarted for each case; otherwise refusals of earlier cases would add to the count.
        platform::ConsoleCapture::start();
        EXPECT_TRUE(c.answersNothing()) << c.ending;
        // The store's opening goes on meanwhile on a thread of its own and logs as it goes; the operation's
        // own refusal is the only line that says the store is not ready.
        std::vector<std::string> lines;
        for (auto& line : platform::ConsoleCapture::lines())
            if (line.find("Database not ready") != std::string::npos) lines.push_back(std::move(line));
        // Fatal on purpose, because the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.ending;
        EXPECT_TRUE(lines[0].starts_with("DocumentStore::")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(std::string("] Database not ready. skipping ") + c.ending))
            << lines[0];
    }
    // A refused creation must not leave a half-made record in the context, where a later commit
    // would save it.
    EXPECT_FALSE(store->threadManagedObjectContext()->hasChanges());
    // Lets the opening finish before the test ends, and shows that the refusals did not keep the
    // store from becoming ready.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->isReady(); }));
}

TEST_F(DocumentStoreReadinessTest, ACleanStoreAnnouncesReadinessAtOnce) {
    DocumentStore::initInstances();
    auto store = readyStore();
    EXPECT_EQ(noticeCount(), 1u) << "posted by the readiness step itself";
    EXPECT_TRUE(platform::fileExists(localDatabasePath()));
    // A notice sent through a commit comes with a delay of less than half a second, so a full
    // second is long enough to expose a second one.
    runMainLoopFor(1);
    EXPECT_EQ(noticeCount(), 1u);
    EXPECT_TRUE(consoleHas("DocumentStore::initLocal [Line "));
    EXPECT_TRUE(consoleHas("Initializing DocumentStore / local"));
    EXPECT_TRUE(consoleHas("Processing maintenance for database"));
    // The line is awaited because it may not have been logged yet when the local store is ready.
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("DocumentStore::cloudInstanceThread [Line "); }));
    EXPECT_TRUE(consoleHas("] Cloud init start"));
}

TEST_F(DocumentStoreReadinessTest, MaintenanceRepairsTheStoreAndAnnouncesItThroughTheCommit) {
    // One document or page for each repair, plus fine, which needs none. Only the UUIDs outlive
    // the block, so no record of the old store is held across the reopening.
    std::string emptyUUID, unknownUUID, mixedUUID, fineUUID, orphanUUID;
    {
        auto store = readyStore();
        emptyUUID = store->createNewDocumentForCategory(DocumentPreset::classUuid)->documentUUID();
        auto unknown = store->createNewDocumentForCategory("NOT-A-CATEGORY");
        unknownUUID = unknown->documentUUID();
        // The page is ready but its document is not. The pass has to move the document to Misc and
        // also raise its ready status to 1.
        store->createNewPageForDocument(unknown)->setStateIsReady(true);
        auto mixed = store->createNewDocumentForCategory(DocumentPreset::classUuid);
        mixedUUID = mixed->documentUUID();
        // Marked ready although its second page is not, so the status has to drop to 0: a document
        // is ready only if all its pages are.
        mixed->setStateIsReady(true);
        store->createNewPageForDocument(mixed)->setStateIsReady(true);
        // Pages not yet ready have their originals saved, awaiting processing.
        store->createNewPageForDocument(mixed)->setStateIsOriginalSaved(true);
        auto fine = store->createNewDocumentForCategory(MiscPreset::classUuid);
        fineUUID = fine->documentUUID();
        // An unready document with an unready page is consistent, so no status change may be
        // logged for it.
        store->createNewPageForDocument(fine)->setStateIsOriginalSaved(true);
        auto orphan = store->createNewPageForDocument(fine);
        orphanUUID = orphan->pageUUID();
        // Detached from its document before the commit, which leaves a stored page that belongs to
        // nothing.
        orphan->setDocument(nullptr);
        ASSERT_TRUE(DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
    }

    platform::ConsoleCapture::start();
    auto store = reopenStore();
    // The first opening had already posted a notice, so reopenStore starts the count afresh and
    // zero refers to this opening alone.
    EXPECT_EQ(noticeCount(), 0u) << "the change is announced as a commit announces it, later";
    // Measured from m_start, like the notice times it is compared with.
    const double ready = platform::Clock::now() - m_start;
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 1; }));
    // Announced by the readiness step, and the wait for the step may overshoot it a little.
    EXPECT_GE(m_noticeTimes[0] - ready, 0.35);
    EXPECT_LT(m_noticeTimes[0] - ready, 0.5);
    EXPECT_TRUE(consoleHas("Removing orphaned document " + emptyUUID));
    EXPECT_TRUE(consoleHas("Moving unknown category document " + unknownUUID + " to Misc"));
    EXPECT_TRUE(consoleHas("Changing document " + unknownUUID + " ready status to 1"));
    EXPECT_TRUE(consoleHas("Changing document " + mixedUUID + " ready status to 0"));
    EXPECT_TRUE(consoleHas("Removing orphaned page " + orphanUUID));
    EXPECT_FALSE(consoleHas("Changing document " + fineUUID));

    // The repairs were committed: a relaunch finds a clean store.
    store = reopenStore();
    EXPECT_EQ(noticeCount(), 1u) << "a clean store's readiness step posts it";
    runMainLoopFor(1);
    EXPECT_EQ(noticeCount(), 1u);
    EXPECT_FALSE(store->documentForUUID(emptyUUID));
    EXPECT_FALSE(store->pageForUUID(orphanUUID));
    auto unknown = store->documentForUUID(unknownUUID);
    EXPECT_EQ(unknown->categoryUUID(), MiscPreset::classUuid);
    EXPECT_TRUE(unknown->stateIsReady());
    EXPECT_FALSE(store->documentForUUID(mixedUUID)->stateIsReady());
    // Two pages were created for this document; the detached one is gone and must not have come
    // back.
    EXPECT_EQ(store->documentForUUID(fineUUID)->pages().size(), 1u);
}

// A page of this installation that is not ready, was never marked saved and has no original on disk lost
// its picture in an earlier run: a start removes it (with a document that held nothing else) and says so.
// Any other page stays.
TEST_F(DocumentStoreReadinessTest, AStartRemovesThePagesWhoseOriginalWasNeverSaved) {
    struct Case {
        const char* name;
        // The last field is the expected outcome. Each case that stays differs from "lost" in what
        // saves it: an original on disk, the saved mark, readiness or another installation's
        // identifier.
        bool ready, saved, originalOnDisk, ownInstallation, besideAReadyPage, removed;
    };
    const std::vector<Case> cases = {
        { "lost", false, false, false, true, false, true },
        { "lost beside a ready page", false, false, false, true, true, true },
        { "original on disk", false, false, true, true, false, false },
        { "saved, awaiting processing", false, true, false, true, false, false },
        { "ready without an original, as a migrated page", true, false, false, true, false, false },
        { "another installation's", false, false, false, false, false, false },
    };
    // Filled in the order of cases, so index i refers to the same case in both lists.
    std::vector<std::pair<std::string, std::string>> made;  // page, document
    std::string besideUUID;
    {
        auto store = readyStore();
        for (const auto& c : cases) {
            auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
            auto document = page->document();
            page->setStateIsReady(c.ready);
            page->setStateIsOriginalSaved(c.saved);
            if (!c.ownInstallation) page->setCreatorDeviceId("ANOTHER-INSTALLATION");
            if (c.besideAReadyPage) {
                auto ready = store->createNewPageForDocument(document);
                ready->setStateIsReady(true);
                besideUUID = ready->pageUUID();
            }
            // Every page gets a thumbnail, so the check after the start can tell whether the files
            // went together with the page.
            ASSERT_TRUE(platform::writeFileAtomically(page->thumbnailFileURL(), { 't' }));
            if (c.originalOnDisk) {
                ASSERT_TRUE(platform::writeFileAtomically(page->originalFileURL(), { 'o' }));
            }
            made.emplace_back(page->pageUUID(), document->documentUUID());
        }
        ASSERT_TRUE(DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
    }
    platform::Value told;
    // Registered before the store is reopened, since the notification is sent during the start.
    // The handler writes to a local variable and is removed as soon as the start is over.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, PagesTakenBackAtSetUpNotification, nullptr,
        [&](const platform::Notification& notification) { told = notification.userInfo; });

    auto store = reopenStore();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Two pages are lost, but only one document: the second lost page shared its document with a
    // ready page, which keeps that document alive.
    EXPECT_EQ(told["pages"].integerValue(), 2);
    EXPECT_EQ(told["documents"].integerValue(), 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& [pageUUID, documentUUID] = made[i];
        EXPECT_EQ(store->pageForUUID(pageUUID) == nullptr, cases[i].removed);
        // For "lost" both page and document are gone; for "lost beside a ready page" only the page
        // is.
        EXPECT_EQ(store->documentForUUID(documentUUID) == nullptr,
                  cases[i].removed && !cases[i].besideAReadyPage);
        EXPECT_EQ(platform::fileExists(DocumentStore::localURLFor(pageUUID + "_thumbnail.jpg")),
                  !cases[i].removed);
    }
    auto beside = store->pageForUUID(besideUUID);
    ASSERT_TRUE(beside);
    EXPECT_TRUE(beside->document()->stateIsReady()) << "the document keeps only ready pages now";
    EXPECT_TRUE(platform::fileExists(DocumentStore::localURLFor(made[2].first + "_original.jpg")));

    // Said once: the next start finds nothing to remove.
    told = platform::Value();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, PagesTakenBackAtSetUpNotification, nullptr,
        [&](const platform::Notification& notification) { told = notification.userInfo; });
    reopenStore();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(told.isNull());
}

// The maintenance pass runs on the set-up thread in a connection of its own. Left open, that connection
// would lose its locks whenever this process closed the file elsewhere, and its own close would then
// discard what another process had committed meanwhile.
TEST_F(DocumentStoreReadinessTest, TheSetUpLeavesNoConnectionToTheFileOpen) {
    // The order matters: the first round ends with a reopened, ready store, and the second creates
    // its document in that store without waiting again.
    for (bool repaired : { false, true }) {
        SCOPED_TRACE(repaired ? "the pass repaired the store" : "nothing to repair");
        if (repaired) {
            auto store = DocumentStore::localInstance();
            // A document without pages, which the pass removes.
            store->createNewDocumentForCategory(DocumentPreset::classUuid);
            ASSERT_TRUE(DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
        }
        platform::ConsoleCapture::start();
        reopenStore();
        // Confirms that the round took the intended path; without it, a pass that repaired nothing
        // would go unnoticed in the second round.
        EXPECT_EQ(consoleHas("Removing orphaned document"), repaired);
        // Zero covers the whole process, so neither the set-up thread nor the main connection may
        // still hold the file.
        EXPECT_EQ(openDescriptorsOf(localDatabasePath()), 0);
    }
}

TEST_F(DocumentStoreReadinessTest, AStoreWhoseFileCannotBeOpenedIsNeverReady) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the store tries to open the file.
    std::ofstream(localDatabasePath()) << "not a database: the first sixteen bytes are not the header......";
    // openedStore instead of readyStore, as this store never becomes ready and there would be
    // nothing to wait for.
    auto store = openedStore();
    EXPECT_TRUE(consoleHas("Unresolved error Error Domain=ObjectStore Code=10"));
    EXPECT_FALSE(store->persistentStoreCoordinator()->hasPersistentStore());
    EXPECT_FALSE(store->isReady());
    EXPECT_EQ(store->openProblem(), DocumentStore::OpenProblem::Damaged);
    // A failed opening leaves the store refusing just as it does before readiness: empty answers
    // and the same log line.
    EXPECT_TRUE(store->documentList().empty());
    EXPECT_TRUE(consoleHas("Database not ready. skipping documentList"));
    EXPECT_FALSE(store->createNewOrphanPageForCategory(DocumentPreset::classUuid));
    // The commit is turned down for a reason of its own, the coordinator having no store to write
    // to.
    EXPECT_FALSE(DocumentStore::commitMOC(store->threadManagedObjectContext()));
    EXPECT_TRUE(consoleHas("] PSC HAS NO STORES! SAVE CANCELLED!"));
    runMainLoopFor(1);
    // One notice is posted even though the opening failed, so a notice alone does not mean that
    // the store is ready.
    EXPECT_EQ(noticeCount(), 1u);
}

}  // namespace
}  // namespace folivan::testing
