#pragma once
// One of the two document stores (the local one in "localdb4.sqlite"; the iCloud one, whose copy in
// "clouddb2.sqlite" follows the other installations through the container's logs) with its model and
// coordinator, and the operations that find, create, save and tidy Document and Page records. Each store is
// made once on the main thread and never destroyed; every thread works in its own context of it (kept by a
// MOCGuard in the thread's dictionary). Before readiness every fetch, creation and deletion is refused.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/PageTakeBack.h"

namespace folivan {

class Document;
class MOCGuard;
class Page;

class DocumentStore : public std::enable_shared_from_this<DocumentStore> {
public:
    // Makes the local store now and starts the thread that asks for the iCloud store. Called at launch on
    // the main thread.
    static void initInstances();
    // Made once, always on the main thread (a first call from another thread waits for the main queue).
    static std::shared_ptr<DocumentStore> localInstance();
    // Nothing while the installation has no iCloud container (asked afresh each time, so a container made
    // later is used at the next call). Made once, on the main thread like the local store; its additions
    // then run on the global queue and it becomes ready on the main thread.
    static std::shared_ptr<DocumentStore> cloudInstance();
    static std::shared_ptr<DocumentStore> storeInstanceForCloud(bool cloud);
    // The iCloud store has become ready with its persistent store attached (after four failed additions it
    // is ready, but not this).
    static bool isCloudReady();
    static bool iCloudEnabled();
    // Where new documents go: the iCloud store when the user chose it and it is ready with a store
    // attached, else the local store (logged when the choice was iCloud).
    static std::shared_ptr<DocumentStore> storeForNewDocuments();
    // "clouddb2.sqlite" in the Documents folder.
    static std::string iCloudDatabasePath();
    // Nothing to do: every change is saved when it is committed.
    static void saveContexts() {}

    // Main thread: returns once the set-up threads have ended (the local store's, which checks, opens and
    // maintains its file, and the iCloud ones that launches started, with the additions and maintenance
    // they queued), their stores' readiness steps run. A process must not exit under one: it would go on
    // opening a store while the exit tears down what it uses.
    static void waitForSetUp();
    // Tests only: runs before each step of the local store's set-up, both on its set-up thread: opening
    // (the file's check) and, once the file passed it, the maintenance pass.
    enum class SetUpStep { Opening, Maintenance };
    static void setBeforeSetUpStep(std::function<void(SetUpStep)> hook);
    // Tests only: waits for the set-up threads, then forgets both stores (the iCloud one stops
    // importing and presenting its files) and the calling thread's guards, so that the next request opens
    // the stores in the current sandbox.
    static void forgetInstances();

    // Posts "ThreadDatabaseChange" 0.4 s after each import of another installation's changes. Runs on the
    // importing thread.
    void handleNSPersistentStoreDidImportUbiquitousContentChangesNotification(
        const platform::Notification& notification);

    bool isCloud() const { return m_isCloud; }
    // Serialises changes of documents' upload destinations in this store.
    std::recursive_mutex& uploadTargetsLock() { return m_uploadTargetsLock; }
    // Held across a change that reads the store's state and then saves on the strength of it (splitting a
    // page off its document), so that two such changes never interleave.
    std::recursive_mutex& monitor() { return m_monitor; }
    // The readiness step has run and the store's file is open: a store whose file could not be opened stays
    // unready, so nothing is fetched, made, deleted or saved on the strength of it.
    bool isReady() const { return m_isReady && m_persistentStoreCoordinator->hasPersistentStore(); }

    // Why the store's file was not opened: it could not be (no room, no access), or it is damaged (then a
    // copy of it was kept beside it, named in keptCopyName(), and the file itself is left as it was).
    // The readiness step has run, whether or not the file could be opened.
    bool readinessStepRan() const { return m_isReady; }
    // Waits until the step has run, at most timeout seconds (not at all on the main thread, which runs
    // it); answers whether it ran.
    bool waitForReadinessStep(double timeout);
    // Off the main thread: waits for the local store's readiness step as a new page must, at most 60 s,
    // longer than the check and maintenance of any library take; a store not ready by then refuses it.
    static void waitForLocalReadiness();

    // REQUIRES: readinessStepRan(), before which they are still being found out.
    enum class OpenProblem { None, Unavailable, Damaged };
    OpenProblem openProblem() const { return m_openProblem; }
    // The kept copy's file name in the Documents folder; empty when no copy could be made.
    const std::string& keptCopyName() const { return m_keptCopyName; }
    // Looks, on a thread of its own (waited for like the set-up threads), for the pages whose processed,
    // thumbnail or text files lie in the local store's folder from before this launch while the database
    // has no such page, and hands their UUIDs (sorted) to found on the main thread. The files are left
    // where they are. Originals are not counted: one lies in that folder whichever store has its page.
    // The iCloud store finds none: other installations send its files before their records.
    // REQUIRES: isReady().
    void findUnlistedPages(std::function<void(const std::vector<std::string>&)> found);
    const std::shared_ptr<platform::ManagedObjectModel>& managedObjectModel() const {
        return m_managedObjectModel;
    }
    const std::shared_ptr<platform::PersistentStoreCoordinator>& persistentStoreCoordinator() const {
        return m_persistentStoreCoordinator;
    }

    // The calling thread's context of this store.
    std::shared_ptr<platform::ObjectContext> threadManagedObjectContext();
    static std::shared_ptr<platform::ObjectContext> threadManagedObjectContextLocal();
    static std::shared_ptr<platform::ObjectContext> threadManagedObjectContextCloud();
    // The calling thread's guard, made on first request.
    static std::shared_ptr<MOCGuard> threadManagedObjectContextGuardLocal();
    static std::shared_ptr<MOCGuard> threadManagedObjectContextGuardCloud();
    // Marks both of the calling thread's guards (made when needed) as belonging to a thread that does not
    // run its run loop.
    static void threadManagedObjectContextNoRunloopMode(bool noRunLoop);

    // Lookups in the calling thread's context; each answers nothing before readiness.
    std::shared_ptr<Document> documentForUUID(const std::string& uuid);
    std::shared_ptr<Page> pageForUUID(const std::string& uuid);
    std::vector<std::shared_ptr<Document>> documentList();
    // Newest first, their pages read (see readPages). A document whose move between the stores has not
    // ended is in neither list, so that it is never shown in halves: the iCloud store answers nothing while
    // the local store has not yet read which moves are under way.
    std::vector<std::shared_ptr<Document>> documentListForCategory(const std::string& categoryUUID);
    // Reads the pages of all the documents in one fetch, so that asking each for its pages reads nothing
    // more from the store.
    void readPages(const std::vector<std::shared_ptr<Document>>& documents);
    // Ready documents of this installation with a destination neither uploaded nor failed, but for those
    // whose move between the stores has not ended; nothing when no document of this installation has a
    // list of destinations at all.
    std::optional<std::vector<std::shared_ptr<Document>>> documentsInNeedOfUpload();
    // Pages of this installation in a document whose original is saved and which are not ready.
    std::vector<std::shared_ptr<Page>> pagesInNeedOfProcessing();

    // New records, inserted into the calling thread's context and not saved: the caller commits.
    std::shared_ptr<Document> createNewDocumentForCategory(const std::string& categoryUUID);
    std::shared_ptr<Page> createNewPageForDocument(const std::shared_ptr<Document>& document);
    std::shared_ptr<Page> createNewPageForDocumentUUID(const std::string& documentUUID);
    std::shared_ptr<Page> createNewOrphanPageForCategory(const std::string& categoryUUID);
    // Deletions in the calling thread's context; the caller commits.
    bool deletePage(const std::string& pageUUID);
    bool deleteDocument(const std::string& documentUUID);

    // The pass run at readiness: removes documents without pages and pages without a document, moves
    // documents of unknown categories to Misc and recomputes each document's ready flag. Everything is read
    // before anything changes, and a pass in which any read failed changes nothing. Does not save; answers
    // whether it changed anything.
    bool doMaintenance();
    // Commits the calling thread's context of this store, announced, when the thread has one.
    void commitThread();
    // Runs work on the calling thread with a context of this store of its own in place of the thread's,
    // let go of afterwards with whatever work did not save; the thread's own context stays as it was.
    void withOwnContext(const std::function<void()>& work);
    // Discards the context's unsaved changes, and with them the removal of files that its deletions asked
    // for, so a save that failed leaves neither records nor deletions behind for a later save.
    static void rollbackMOC(const std::shared_ptr<platform::ObjectContext>& context);

    // The moves between the stores that have begun and not yet ended, by document UUID: true for a move
    // to the iCloud store. Kept in the local store's metadata, written before a move's first step and
    // removed after its last, so that a launch finds a move that an exit cut short; read in the local
    // store's set-up. Safe from any thread.
    static std::map<std::string, bool> movesUnderWay();
    static bool isMoveUnderWay(const std::string& documentUUID);
    // Records a move's target (nothing: the move has ended) in the local store's file; false when it could
    // not be written there.
    static bool setMoveUnderWay(const std::string& documentUUID, std::optional<bool> toCloud);

    // Lookups across both stores: the local record while it still counts (a page in a document, a document
    // with pages), else the iCloud one.
    static std::shared_ptr<Page> pageForUUIDInAnyStore(const std::string& uuid);
    static std::shared_ptr<Document> documentForUUIDInAnyStore(const std::string& uuid);

    // Saves the context under its lock; unless silent, "ThreadDatabaseChange" follows 0.4 s later, even
    // after a failed save. A coordinator without a store refuses the save, announcing nothing.
    static bool commitMOC(const std::shared_ptr<platform::ObjectContext>& context, bool silent = false);

    // Files that go once the context's next save has succeeded (a deleted page's images), so that a refused
    // save never leaves a record without its files.
    static void removeFilesAfterSave(const std::shared_ptr<platform::ObjectContext>& context,
                                     std::vector<std::string> paths);

    // The name's place in the iCloud container's "Documents" folder; nothing without a container.
    static std::optional<std::string> cloudURLFor(const std::string& name);
    // The name's place in the application's Documents folder.
    static std::string localURLFor(const std::string& name);

private:
    explicit DocumentStore(bool isCloud);
    static std::shared_ptr<DocumentStore> initLocal();
    static std::shared_ptr<DocumentStore> initCloud();
    static void cloudInstanceThread();
    static std::shared_ptr<platform::ManagedObjectModel> loadModel();
    static void prepareCloudDatabaseFile(const std::string& containerPath);
    // Up to four additions on the global queue, then maintainThenBecomeReady() there.
    void addCloudStore(const std::string& file, const platform::StoreOptions& options);
    // On the thread that added the store, the last step of its set-up: the maintenance pass over an opened
    // store, committed when it changed anything, then the readiness step queued on the main thread.
    void maintainThenBecomeReady();
    // Reads the moves under way from the local store's metadata.
    void readMovesUnderWay();
    // The moves under way; nothing while a local store has not yet read them.
    static std::optional<std::map<std::string, bool>> knownMovesUnderWay();
    // What findUnlistedPages() hands on, found on the calling thread.
    std::vector<std::string> unlistedPages();
    // Main thread: the store is ready; "ThreadDatabaseChange" follows, 0.4 s later when the maintenance
    // changed the store (as a commit announces it), otherwise at once. Pages removed in the set-up are
    // announced.
    void becomeReady(bool changed, PageTakeBack::Removal removed);
    static void beforeSetUpStep(SetUpStep step);

    // Opens the local file, refusing a damaged one (and an empty one while page files show that it held
    // pages) after keeping a copy of it.
    void addLocalStore(const std::string& file);
    void keepDamagedCopy(const std::string& file);

    template <class Record>
    std::vector<std::shared_ptr<Record>> fetchRecords(platform::FetchRequest request);
    // The record stored under the primary key, of this store; nullptr when there is none.
    template <class Record>
    std::shared_ptr<Record> recordWithKey(std::int64_t key);
    static void removeScheduledFiles(const std::shared_ptr<platform::ObjectContext>& context);

    const bool m_isCloud;
    std::atomic<bool> m_isReady{ false };
    std::mutex m_readinessMutex;
    std::condition_variable m_readinessChanged;
    std::shared_ptr<platform::ManagedObjectModel> m_managedObjectModel;
    std::shared_ptr<platform::PersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::recursive_mutex m_uploadTargetsLock;
    std::recursive_mutex m_monitor;
    OpenProblem m_openProblem{ OpenProblem::None };
    std::string m_keptCopyName;
    mutable std::mutex m_movesMutex;
    std::optional<std::map<std::string, bool>> m_movesUnderWay;
    // Page files written from then on are this launch's own.
    const std::filesystem::file_time_type m_madeAt{ std::filesystem::file_time_type::clock::now() };
};

}  // namespace folivan
