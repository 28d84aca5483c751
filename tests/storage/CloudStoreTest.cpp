/*
 * Checks the iCloud document store against a container folder in the sandbox: when it exists, how
 * it opens, retries, resynchronises and takes in an old database, how another installation's
 * changes reach it, and which page files are its own. Tests make the container, wait for the
 * store, and commit records through the thread's context. A restart is imitated by forgetting the
 * store instances and opening them again over the same files. Opening, imports and notices need
 * the main loop, so tests run it before they look, and for a further second to show that nothing
 * more comes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/Settings.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/data/UbiquityContainer.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MOCGuard.h"
#include "storage/Page.h"
#include "tests/storage/CloudStoreFixture.h"

namespace folivan::testing {
namespace {

// A failed addition with this code makes the store purge its cached database; the other codes used
// in the retry test are logged as unresolved errors.
constexpr int purgeCode = 134316;

class CloudStoreTest : public CloudStoreFixture {
protected:
    // A document with one page, committed in the store.
    std::string makeDocument(const std::shared_ptr<DocumentStore>& store) {
        auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        // A finished page: a start removes one whose original was never saved.
        if (page) {
            page->setStateIsReady(true);
            page->document()->setStateIsReady(true);
        }
        // A store that has no file open gives no page. That fails this check before anything is
        // committed, and the caller gets an empty string.
        EXPECT_TRUE(page && DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
        return page ? page->document()->documentUUID() : std::string();
    }

    // As a relaunch would: the stores go and the iCloud one is opened afresh.
    std::shared_ptr<DocumentStore> relaunchCloudStore() {
        // The old stores get a second to finish pending work, such as a late notice, before they
        // go. Notices and console lines are cleared after that, so the checks see only the new
        // start.
        runMainLoopFor(1);
        DocumentStore::forgetInstances();
        m_noticeTimes.clear();
        platform::ConsoleCapture::start();
        return readyCloudStore();
    }

    static size_t linesEndingWith(const std::string& ending) {
        // Matching on the end of a line leaves out whatever is printed before the message.
        auto lines = platform::ConsoleCapture::lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& line) { return line.ends_with(ending); });
    }

    static std::vector<std::string> documentUUIDs(const std::shared_ptr<DocumentStore>& store) {
        std::vector<std::string> uuids;
        for (const auto& document : store->documentList()) uuids.push_back(document->documentUUID());
        // Sorting lets callers compare whole lists without relying on the order in which the store
        // returns its documents.
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    }
};

// Its additions and maintenance run on a pool thread, which lives on: the pass's context (and connection)
// must not, so it goes before the store is ready.
TEST_F(CloudStoreTest, TheSetUpLeavesNoContextOfItsOwnOpen) {
    platform::makeDirectories(m_container);
    ASSERT_TRUE(readyCloudStore()->isReady());
    auto lines = platform::ConsoleCapture::lines();
    // Gives the index of the first line from the given one that holds the text, or the number of
    // lines when there is none. A missing release line therefore fails the last comparison.
    auto first = [&](const std::string& text, size_t from = 0) {
        return std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
               lines.begin();
    };
    const size_t pass = first("Processing maintenance for database"),
                 ready = first("iCloud database is ready!");
    ASSERT_LT(pass, ready);
    // The line before the pass is read next, so the pass must not be the first line.
    ASSERT_GT(pass, 0u);
    // The pass makes its context just before it logs its start, so the line above names the thread
    // to look for.
    const std::string& made = lines[pass - 1];
    const std::string marker = "Created iCloud MOC for thread ";
    ASSERT_NE(made.find(marker), std::string::npos) << made;
    std::string thread = made.substr(made.find(marker) + marker.size());
    thread = thread.substr(0, thread.find(", runloop mode"));
    // The search starts at the pass, so that a context released earlier on the same thread is not
    // taken for this one.
    EXPECT_LT(first("MOCGuard dealloc for thread " + thread, pass), ready) << thread;
}

TEST_F(CloudStoreTest, WithoutAContainerThereIsNoCloudStoreUntilOneIsMade) {
    // The configuration already names the container, but its folder does not exist yet, and that
    // alone keeps the store away.
    EXPECT_FALSE(DocumentStore::cloudInstance());
    EXPECT_FALSE(DocumentStore::storeInstanceForCloud(true));
    EXPECT_FALSE(DocumentStore::isCloudReady());
    EXPECT_FALSE(DocumentStore::cloudURLFor("a.jpg"));
    runMainLoopFor(1);
    EXPECT_EQ(noticeCount(), 0u);
    EXPECT_FALSE(platform::fileExists(cloudDatabasePath()));

    // The folder is looked for again on the next call, so the earlier null result does not stick.
    platform::makeDirectories(m_container);
    auto store = DocumentStore::cloudInstance();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isCloud());
    EXPECT_EQ(DocumentStore::cloudInstance(), store);
    EXPECT_EQ(DocumentStore::storeInstanceForCloud(true), store);
    // The store object is returned before its database is open; it becomes ready only after the
    // main loop has run.
    EXPECT_FALSE(DocumentStore::isCloudReady());
    ASSERT_TRUE(runMainLoopUntil([&] { return DocumentStore::isCloudReady(); }));
    EXPECT_TRUE(store->isReady());
    EXPECT_TRUE(consoleHas("] Initializing DocumentStore / cloud"));
    EXPECT_TRUE(consoleHas("] Adding persistent store."));
    EXPECT_TRUE(consoleHas("] ********* iCloud database is ready!"));
    EXPECT_EQ(linesEndingWith("] Retry"), 0u);
    EXPECT_TRUE(platform::fileExists(cloudDatabasePath()));
    EXPECT_TRUE(std::filesystem::is_directory(m_container + "/TransactionLogs2"));
    EXPECT_EQ(*DocumentStore::cloudURLFor("a.jpg"), m_container + "/Documents/a.jpg");
    runMainLoopFor(1);
    // An opening posts one notice, and the extra second gives a second one time to appear.
    EXPECT_EQ(noticeCount(), 1u);

    // Saving to iCloud is the choice while it is available and ready.
    EXPECT_EQ(DocumentStore::storeForNewDocuments(), store);
    std::string uuid = makeDocument(store);
    EXPECT_EQ(store->documentForUUID(uuid)->pages().front()->stateIsInCloud(), true);
    // After the first commit the log folder holds exactly one entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_container + "/TransactionLogs2"), {}), 1);

    // A container that goes takes the store with it.
    std::filesystem::remove_all(m_container);
    // The container is checked again on each request, so a store that was ready a moment ago is no
    // longer given out.
    EXPECT_FALSE(DocumentStore::cloudInstance());
    EXPECT_FALSE(DocumentStore::isCloudReady());
}

TEST_F(CloudStoreTest, FailedAdditionsAreRetriedUpToFourTimes) {
    platform::makeDirectories(m_container);
    // This document is committed before any failure is injected, so that later starts have
    // something to rebuild from the logs.
    std::string kept = makeDocument(readyCloudStore());
    struct Case {
        int failures;
        int code;
        size_t purges, unresolved, retries;
        bool attached;
    };
    // An opening makes at most four attempts, which is three retries. With three failures the
    // fourth attempt attaches the database; with four the retries are the same three and nothing
    // is attached. The cases run in this order on one container, so each starts from the files
    // that the one before left.
    const std::vector<Case> cases = {
        { 1, purgeCode, 1, 0, 1, true },
        { 3, 9, 0, 3, 3, true },
        { 4, purgeCode, 4, 0, 3, false },
        { 4, 2, 0, 4, 3, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.failures << " failures with code " << c.code);
        // The failures are set before the relaunch, because the additions start as soon as the
        // store is opened.
        platform::PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(c.failures, c.code);
        auto store = relaunchCloudStore();
        EXPECT_EQ(linesEndingWith("Purging cached cloud database"), c.purges);
        EXPECT_EQ(linesEndingWith("] Retry"), c.retries);
        auto lines = platform::ConsoleCapture::lines();
        // These lines carry nothing before their text, so they are matched at the start.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const auto& line) { return line.starts_with("Unresolved error"); }),
                  c.unresolved);
        // This line comes even when every attempt failed: it marks the end of the opening steps.
        // Whether a database is attached is told by the two checks that follow.
        EXPECT_TRUE(consoleHas("] ********* iCloud database is ready!"));
        EXPECT_EQ(DocumentStore::isCloudReady(), c.attached);
        EXPECT_EQ(store->persistentStoreCoordinator()->hasPersistentStore(), c.attached);
        runMainLoopFor(1);
        // The retries do not add notices: a start gives one, whether it succeeded or not.
        EXPECT_EQ(noticeCount(), 1u);
        if (c.attached) {
            // The purged copy was rebuilt from the transaction logs.
            EXPECT_EQ(documentUUIDs(store), std::vector<std::string>{ kept });
            continue;
        }
        EXPECT_FALSE(platform::fileExists(cloudDatabasePath()));
        EXPECT_TRUE(store->documentList().empty());
        // New documents go to the local store, which says so.
        EXPECT_EQ(DocumentStore::storeForNewDocuments(), DocumentStore::localInstance());
        EXPECT_TRUE(consoleHas("] iCloud store not ready, new documents go to the local store"));
        // A store without its file is never ready, so nothing is made in it.
        EXPECT_FALSE(store->isReady());
        // Creating and committing must both refuse quietly, with a null page and false, when no
        // database is attached.
        EXPECT_FALSE(store->createNewOrphanPageForCategory(DocumentPreset::classUuid));
        EXPECT_FALSE(DocumentStore::commitMOC(store->threadManagedObjectContext()));
    }
}

TEST_F(CloudStoreTest, AResynchronisationRebuildsTheCopyFromTheLogsOnce) {
    platform::makeDirectories(m_container);
    auto store = readyCloudStore();
    std::vector<std::string> made{ makeDocument(store), makeDocument(store) };
    std::sort(made.begin(), made.end());
    // The request is a stored setting that the next start carries out and clears, which is why the
    // second relaunch below rebuilds nothing.
    Settings::setShouldResyncCloud(true);
    // A second name for the old file keeps its inode from being reused by the rebuilt one.
    std::string oldCopy = m_root + "/old-copy.sqlite";
    ASSERT_EQ(::link(cloudDatabasePath().c_str(), oldCopy.c_str()), 0);

    store = relaunchCloudStore();
    EXPECT_TRUE(consoleHas("] Forced iCloud resynchronization in progress"));
    EXPECT_FALSE(Settings::shouldResyncCloud());
    // A different inode shows that the database file was made anew and not just opened again.
    EXPECT_NE(platform::fileVersion(cloudDatabasePath())->inode, platform::fileVersion(oldCopy)->inode);
    EXPECT_EQ(documentUUIDs(store), made);

    store = relaunchCloudStore();
    EXPECT_FALSE(consoleHas("Forced iCloud resynchronization"));
    EXPECT_EQ(documentUUIDs(store), made);
}

TEST_F(CloudStoreTest, TheOldDatabaseFileMovesInOnlyWhenThereIsNoCopy) {
    platform::makeDirectories(m_container);
    std::string uuid = makeDocument(readyCloudStore());
    runMainLoopFor(1);
    // The instances go before the files are touched, so no open store is using the database when
    // it is moved away.
    DocumentStore::forgetInstances();
    // Only the old file knows the document: the logs are gone.
    std::filesystem::remove_all(m_container + "/TransactionLogs2");
    std::string old = m_container + "/Data.nosync/db2.sqlite";
    platform::makeDirectories(m_container + "/Data.nosync");
    // The rename makes the old file and removes the current copy in one step, which is the state
    // in which the old one is taken in.
    std::filesystem::rename(cloudDatabasePath(), old);

    auto store = relaunchCloudStore();
    EXPECT_TRUE(consoleHas("] Moving old iCloud database file"));
    EXPECT_FALSE(platform::fileExists(old));
    EXPECT_EQ(documentUUIDs(store), std::vector<std::string>{ uuid });

    // Now the old file and the current copy both exist. The current one wins, and the old file
    // stays where it is.
    std::filesystem::copy_file(cloudDatabasePath(), old);
    relaunchCloudStore();
    EXPECT_FALSE(consoleHas("Moving old iCloud database file"));
    EXPECT_TRUE(platform::fileExists(old));
}

// Another installation's copy of the same content, written in this process by a coordinator of its own.
class OtherInstallation {
public:
    // It has a database file and coordinator of its own but uses the same model and the same
    // TransactionLogs2 folder, and that folder is the path by which changes pass between the two.
    OtherInstallation(const std::shared_ptr<DocumentStore>& like, const std::string& path,
                      const std::string& container)
        : m_coordinator(std::make_shared<platform::PersistentStoreCoordinator>(like->managedObjectModel())) {
        platform::StoreError error;
        EXPECT_TRUE(m_coordinator->addPersistentStore(
            path, { true, true, "com.kestrova.folivan", container + "/TransactionLogs2" }, &error))
            << error.description();
        m_context = platform::ObjectContext::make(m_coordinator);
    }
    // Detaches the database when the test's body ends, before the fixture is torn down.
    ~OtherInstallation() { m_coordinator->removePersistentStore(); }

    std::shared_ptr<platform::ManagedObject> document(const std::string& uuid) {
        auto found =
            m_context->fetch({ Document::entityName, platform::Predicate::equals("documentUUID", uuid), {} });
        return found.empty() ? nullptr : found.front();
    }

    // Writes the records field by field, past the store's own page creation, so the creator and
    // state are those of another installation. The import test expects that such a page does not
    // wait for processing here.
    std::string addDocumentWithPage() {
        auto document = m_context->insertObject(Document::entityName);
        document->setValue("documentUUID", platform::makeUUIDString());
        document->setValue("categoryUUID", DocumentPreset::classUuid);
        document->setValue("creatorDeviceId", "OTHER-INSTALLATION");
        auto page = m_context->insertObject(Page::entityName);
        page->setValue("pageUUID", platform::makeUUIDString());
        page->setValue("creatorDeviceId", "OTHER-INSTALLATION");
        page->setValue("stateIsOriginalSaved", true);
        page->setRelatedObject("document", document);
        EXPECT_TRUE(m_context->save());
        return document->stringValue("documentUUID");
    }

    const std::shared_ptr<platform::ObjectContext>& context() const { return m_context; }

private:
    std::shared_ptr<platform::PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<platform::ObjectContext> m_context;
};

TEST_F(CloudStoreTest, ImportsAreMergedIntoTheMainContextAndAnnounced) {
    platform::makeDirectories(m_container);
    auto store = readyCloudStore();
    std::string mine = makeDocument(store);
    // The local store is opened only to show that an imported document does not turn up in it.
    auto local = readyStore();
    runMainLoopFor(1);
    OtherInstallation other(store, m_root + "/other.sqlite", m_container);
    // The other copy was filled from the shared logs when its store was added, so it already knows
    // this document.
    ASSERT_TRUE(other.document(mine));
    // The counts restart here, so the notices and lines below come from imports and not from the
    // openings.
    m_noticeTimes.clear();
    platform::ConsoleCapture::start();

    std::string theirs = other.addDocumentWithPage();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return consoleHas("---------- Incoming Changes from iCloud -----------"); }));
    // An import shows up in three ways, the log line, the notice and the merge into the context,
    // and each is waited for separately.
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return consoleHas("] Incoming merge from iCloud"); }));
    EXPECT_FALSE(consoleHas("Ignoring merge from iCloud"));
    auto document = store->documentForUUID(theirs);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages().size(), 1u);
    EXPECT_TRUE(store->pagesInNeedOfProcessing().empty());
    EXPECT_FALSE(local->documentForUUID(theirs));

    // A record this thread holds takes the other installation's change when the main loop runs.
    auto held = store->documentForUUID(mine);
    other.document(mine)->setValue("documentName", "renamed there");
    ASSERT_TRUE(other.context()->save());
    ASSERT_TRUE(runMainLoopUntil([&] { return held->documentName() == "renamed there"; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return noticeCount() == 2; }));

    // The installation's own saves come back as nothing.
    held->setDocumentName("renamed here");
    ASSERT_TRUE(DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
    // Once the other side sees the new name, the save has gone through the logs. The following
    // second leaves time for an echo, and the count must stay at the two imports made above.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return other.document(mine)->stringValue("documentName") == "renamed here"; }));
    runMainLoopFor(1);
    EXPECT_EQ(linesEndingWith("---------- Incoming Changes from iCloud -----------"), 2u);
}

TEST_F(CloudStoreTest, AGuardOfTheLocalStoreIgnoresAnImportThatReachesIt) {
    platform::makeDirectories(m_container);
    auto store = readyCloudStore();
    auto local = readyStore();
    // The changes and the sender both belong to the iCloud store's coordinator, which is how the
    // local guard can tell that they are not its own.
    auto changes =
        std::make_shared<const platform::ObjectContextChanges>(store->persistentStoreCoordinator());
    platform::ConsoleCapture::start();
    // The handler is called directly, so the result does not depend on a real import or on which
    // guards are registered for it.
    DocumentStore::threadManagedObjectContextGuardLocal()->handleNSManagedObjectContextDidSaveNotification(
        { platform::PersistentStoreDidImportUbiquitousContentChangesNotification,
          store->persistentStoreCoordinator().get(),
          {},
          changes });
    EXPECT_TRUE(consoleHas("] Ignoring merge from iCloud, not cloud store"));
    EXPECT_FALSE(consoleHas("MOC merge done"));
}

// The simulated container's files are all local, so asking for them only leaves a record of the request.
TEST_F(CloudStoreTest, AnICloudPageAsksForItsThreeFilesAndALocalPageForNone) {
    // The record of requests is shared by the whole process, so it is emptied before the test and
    // again at the end.
    platform::UbiquityContainer::clearDownloadRequests();
    auto local = readyStore();
    platform::makeDirectories(m_container);
    auto cloud = readyCloudStore();
    ASSERT_TRUE(cloud && runMainLoopUntil([&] { return DocumentStore::isCloudReady(); }));
    auto localPage = local->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    localPage->startDownloadAll();
    EXPECT_TRUE(platform::UbiquityContainer::downloadRequests().empty());

    auto page = cloud->createNewOrphanPageForCategory(DocumentPreset::classUuid);
    // The page must really belong to the iCloud store, or an empty list of requests would say
    // nothing about the wrong cause.
    ASSERT_TRUE(page && page->store() && page->store()->isCloud());
    page->startDownloadAll();
    // Despite its name this is a path prefix that ends in the page's UUID; the three file names
    // are made by adding their endings to it.
    std::string folder = *platform::Sandbox::ubiquityContainerPath() + "/Documents/" + page->pageUUID();
    // The lists are compared in order: thumbnail, processed picture, then recognised text. The
    // original is not asked for.
    EXPECT_EQ(platform::UbiquityContainer::downloadRequests(),
              (std::vector<std::string>{ folder + "_thumbnail.jpg", folder + "_processed.jpg",
                                         folder + "_ocr.plist" }));
    EXPECT_FALSE(std::filesystem::exists(folder + "_thumbnail.jpg")) << "nothing is fetched or made";
    platform::UbiquityContainer::clearDownloadRequests();
}

// Each store counts only the page files that are its own: an iCloud page keeps its original in the local
// folder until it is processed, and none of its files makes a local page go unlisted.
TEST_F(CloudStoreTest, OnlyAStoresOwnPageFilesCountInItsLookForUnlistedPages) {
    auto local = readyStore();
    platform::makeDirectories(m_container);
    auto cloud = readyCloudStore();
    ASSERT_TRUE(cloud && runMainLoopUntil([&] { return DocumentStore::isCloudReady(); }));
    // The three bytes are no picture; the files only have to exist.
    auto write = [](const std::string& path) { platform::writeFileAtomically(path, { 'j', 'p', 'g' }); };
    // Commits a page in the given store and then writes its files at the paths that the page
    // itself gives: always the thumbnail, then either the processed picture and recognised text or
    // the original.
    auto listed = [&](const std::shared_ptr<DocumentStore>& store, bool processed) {
        auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        // A finished page: a start removes one whose original was never saved.
        if (page) {
            page->setStateIsReady(true);
            page->document()->setStateIsReady(true);
        }
        EXPECT_TRUE(page && DocumentStore::commitMOC(store->threadManagedObjectContext(), true));
        write(page->thumbnailFileURL());
        if (processed) {
            write(page->processedFileURL());
            write(page->ocrDataURL());
        } else {
            write(page->originalFileURL());
        }
    };
    listed(cloud, false);  // shot, not yet processed
    listed(cloud, true);
    listed(local, false);
    listed(local, true);
    // Pages that no store lists: one lost with the local store's journal, one whose files came into the
    // container ahead of its record.
    std::string lost = platform::makeUUIDString(), coming = platform::makeUUIDString();
    write(DocumentStore::localURLFor(lost + "_thumbnail.jpg"));
    write(*DocumentStore::cloudURLFor(coming + "_thumbnail.jpg"));

    // The look is made on fresh instances, as after a restart, with the stray files already in
    // place.
    DocumentStore::forgetInstances();
    local = readyStore();
    cloud = readyCloudStore();
    ASSERT_TRUE(cloud && runMainLoopUntil([&] { return DocumentStore::isCloudReady(); }));
    // Only the stray local thumbnail is reported. The original of the unprocessed iCloud page lies
    // in the local folder too and must not be.
    EXPECT_EQ(unlistedPages(local), std::vector<std::string>{ lost });
    // Files that arrive ahead of their record do not make an unlisted page in the iCloud store.
    EXPECT_TRUE(unlistedPages(cloud).empty());
}

}  // namespace
}  // namespace folivan::testing
