#include "storage/DocumentStore.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/data/UbiquityContainer.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UUID.h"
#include "storage/BusinessCardPreset.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MOCDelay.h"
#include "storage/MOCGuard.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "storage/WhiteBoardPreset.h"

// Every fetch, creation and deletion refuses to touch the store before readiness; its callers try again on
// the next "ThreadDatabaseChange".
#define RETURN_UNLESS_READY(operation, answer)                  \
    do {                                                        \
        if (!isReady()) {                                       \
            KES_LOG("Database not ready. skipping " operation); \
            return answer;                                      \
        }                                                       \
    } while (false)

namespace folivan {

using platform::Predicate;
using platform::Value;

namespace {

constexpr const char* localGuardKey = "LocalManagedObjectContextGuard";
constexpr const char* cloudGuardKey = "CloudManagedObjectContextGuard";
constexpr const char* localDatabaseName = "localdb4.sqlite";
constexpr const char* cloudDatabaseName = "clouddb2.sqlite";
constexpr const char* cloudContentName = "com.kestrova.folivan";
constexpr const char* cloudLogsFolder = "/TransactionLogs2";
constexpr const char* oldCloudDatabase = "/Data.nosync/db2.sqlite";
constexpr int cloudAttempts = 4;
// The addition's report that the local copy must be rebuilt from the transaction logs.
constexpr int purgeCachedCopyCode = 134316;
constexpr int modelVersion = 1;
// The local store's metadata key of a move under way, followed by the document's UUID.
constexpr std::string_view moveKeyPrefix = "documentMove.";
// One below the largest signed 64-bit value: the number every new document gets.
constexpr std::int64_t newDocumentNumber = 9223372036854775806;

struct Instances {
    std::mutex mutex;
    std::shared_ptr<DocumentStore> local;
    std::shared_ptr<DocumentStore> cloud;
    int setUpThreadsRunning = 0;  // the local store's set-up, and the iCloud one each launch starts
    std::atomic<bool> cloudReady{ false };
    std::function<void(DocumentStore::SetUpStep)> beforeSetUpStep;

    std::shared_ptr<DocumentStore> madeLocal() {
        std::lock_guard guard(mutex);
        return local;
    }
    std::shared_ptr<DocumentStore> madeCloud() {
        std::lock_guard guard(mutex);
        return cloud;
    }
};

Instances& instances() {
    static auto* shared = new Instances;
    return *shared;
}

// The step, counted as a set-up under way from now until it has ended. The caller holds
// instances().mutex.
std::function<void()> countedSetUp(std::function<void()> step) {
    ++instances().setUpThreadsRunning;
    return [step = std::move(step)] {
        step();
        platform::DispatchQueue::main().async([] {
            std::lock_guard guard(instances().mutex);
            --instances().setUpThreadsRunning;
        });
    };
}

// Runs the step on a thread of its own, counted until it has ended. The caller holds instances().mutex.
void startSetUpThread(std::function<void()> step) {
    platform::Thread::make(countedSetUp(std::move(step)))->start();
}

const char* guardKey(bool cloud) { return cloud ? cloudGuardKey : localGuardKey; }

std::shared_ptr<MOCGuard> existingGuard(const char* key) {
    return platform::Thread::current()->dictionaryObject<MOCGuard>(key);
}

// The calling thread's guard for the store, made on its first request (and anew for a store that tests
// put in the place of an earlier one).
std::shared_ptr<MOCGuard> guardFor(const char* key, const std::shared_ptr<DocumentStore>& store) {
    auto coordinator = store ? store->persistentStoreCoordinator() : nullptr;
    auto guard = existingGuard(key);
    if (guard && guard->managedObjectContext()->persistentStoreCoordinator() == coordinator) return guard;
    guard = MOCGuard::init(store);
    platform::Thread::current()->dictionary()[key] = guard;
    return guard;
}

std::int64_t nowInWholeSeconds() {
    return static_cast<std::int64_t>(platform::Date::now().timeIntervalSince1970());
}

struct ScheduledRemoval {
    std::weak_ptr<platform::ObjectContext> context;
    std::string path;
};

std::mutex& scheduledRemovalsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<ScheduledRemoval>& scheduledRemovals() {
    static std::vector<ScheduledRemoval> removals;
    return removals;
}

bool isDamage(const platform::StoreError& error) {
    return error.code == platform::StoreErrorCode::Damaged ||
           error.code == platform::StoreErrorCode::NotAStore;
}

// A file of no bytes with no journal beside it that could hold its pages.
bool isEmptyStoreFile(const std::string& file) {
    std::error_code error;
    auto size = [&](const std::string& path) -> std::optional<std::uintmax_t> {
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        auto bytes = std::filesystem::file_size(path, error);
        return error ? std::nullopt : std::optional(bytes);
    };
    return size(file) == 0u && size(file + "-wal").value_or(0) == 0;
}

constexpr const char* pageFileSuffixes[] = { "_original.jpg", "_processed.jpg", "_thumbnail.jpg",
                                             "_ocr.plist" };

// Whether a file of the kind lies in the local folder only for a page of the local store: an original
// stays there whichever store has its page.
bool isLocalPagesOwn(std::string_view suffix) { return suffix != "_original.jpg"; }

// The page UUIDs that name files in the folder, by the files' endings: every kind of page file, or only
// a local page's own, last written before the given time.
std::set<std::string> pagesWithFiles(
    const std::string& folder, std::optional<std::filesystem::file_time_type> localOnlyWrittenBefore = {}) {
    std::set<std::string> pages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        for (std::string_view tail : pageFileSuffixes) {
            if (localOnlyWrittenBefore && !isLocalPagesOwn(tail)) continue;
            if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            if (localOnlyWrittenBefore && !(entry.last_write_time(error) < *localOnlyWrittenBefore)) continue;
            pages.insert(name.substr(0, name.size() - tail.size()));
        }
    }
    return pages;
}

bool hasPageFiles(const std::string& folder) { return !pagesWithFiles(folder).empty(); }

bool hasLocalPagesOwnFile(const std::string& folder, const std::string& uuid) {
    for (std::string_view suffix : pageFileSuffixes) {
        if (isLocalPagesOwn(suffix) && platform::fileExists(folder + "/" + uuid + std::string(suffix)))
            return true;
    }
    return false;
}

std::string timestampForFileName() {
    std::time_t now = static_cast<std::time_t>(platform::Date::now().timeIntervalSince1970());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// Copies the store file (with its journal files) aside as "<name>.damaged-<date>", once for each state
// of it: a launch that finds the file as an earlier one left it reuses that copy. Answers the copy's name.
std::optional<std::string> keptCopyOf(const std::string& file) {
    std::filesystem::path path(file);
    std::string prefix = path.filename().string() + ".damaged-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 &&
            platform::PersistentStoreCoordinator::sameStoreFiles(file, entry.path().string()))
            return name;
    }
    std::string name = prefix + timestampForFileName();
    for (int n = 2; std::filesystem::exists(path.parent_path() / name, error); ++n)
        name = prefix + timestampForFileName() + "-" + std::to_string(n);
    std::string copy = (path.parent_path() / name).string();
    if (!platform::PersistentStoreCoordinator::copyStoreFiles(file, copy)) {
        KES_LOG("Could not keep a copy of the damaged database %@", file);
        return std::nullopt;
    }
    KES_LOG("Damaged database %@ kept as %@", file, copy);
    return name;
}

bool isKnownCategory(std::string_view uuid) {
    for (const char* known :
         { DocumentPreset::classUuid, ReceiptPreset::classUuid, BusinessCardPreset::classUuid,
           WhiteBoardPreset::classUuid, MiscPreset::classUuid }) {
        if (uuid == known) return true;
    }
    return false;
}

}  // namespace

DocumentStore::DocumentStore(bool isCloud) : m_isCloud(isCloud) {}

void DocumentStore::initInstances() {
    localInstance();
    std::lock_guard guard(instances().mutex);
    startSetUpThread(&DocumentStore::cloudInstanceThread);
}

void DocumentStore::cloudInstanceThread() {
    KES_LOG("Cloud init start");
    cloudInstance();
}

std::shared_ptr<DocumentStore> DocumentStore::localInstance() {
    if (!platform::Thread::isMainThread()) {
        if (auto made = instances().madeLocal()) return made;
        platform::DispatchQueue::main().sync([] { localInstance(); });
        return instances().madeLocal();
    }
    std::lock_guard guard(instances().mutex);
    if (!instances().local) instances().local = initLocal();
    return instances().local;
}

std::shared_ptr<DocumentStore> DocumentStore::cloudInstance() {
    if (!iCloudEnabled()) return nullptr;
    if (auto made = instances().madeCloud()) return made;
    if (!platform::Thread::isMainThread()) {
        platform::DispatchQueue::main().sync([] { cloudInstance(); });
        return instances().madeCloud();
    }
    std::lock_guard guard(instances().mutex);
    if (!instances().cloud) {
        instances().cloudReady = false;
        instances().cloud = initCloud();
    }
    return instances().cloud;
}

std::shared_ptr<DocumentStore> DocumentStore::storeInstanceForCloud(bool cloud) {
    return cloud ? cloudInstance() : localInstance();
}

bool DocumentStore::isCloudReady() {
    if (!instances().cloudReady || !iCloudEnabled()) return false;
    auto cloud = instances().madeCloud();
    return cloud && cloud->persistentStoreCoordinator()->hasPersistentStore();
}

std::shared_ptr<DocumentStore> DocumentStore::storeForNewDocuments() {
    if (!Settings::saveToCloud()) return localInstance();
    if (isCloudReady()) return cloudInstance();
    KES_LOG("iCloud store not ready, new documents go to the local store");
    return localInstance();
}

bool DocumentStore::iCloudEnabled() { return platform::Sandbox::ubiquityContainerPath().has_value(); }

std::string DocumentStore::iCloudDatabasePath() { return localURLFor(cloudDatabaseName); }

void DocumentStore::waitForSetUp() {
    // The set-up threads ask the main thread for their store and its readiness step, so the wait serves main.
    // Bounded in real time: the run loop's clock may run ahead of an idle loop (tests' virtual time), and
    // the set-up's check and maintenance take real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto running = [] {
        std::lock_guard guard(instances().mutex);
        return instances().setUpThreadsRunning != 0;
    };
    while (running() && std::chrono::steady_clock::now() < deadline)
        platform::RunLoop::main().runFor(0.01, true);
}

void DocumentStore::setBeforeSetUpStep(std::function<void(SetUpStep)> hook) {
    std::lock_guard guard(instances().mutex);
    instances().beforeSetUpStep = std::move(hook);
}

void DocumentStore::beforeSetUpStep(SetUpStep step) {
    std::function<void(SetUpStep)> hook;
    {
        std::lock_guard guard(instances().mutex);
        hook = instances().beforeSetUpStep;
    }
    if (hook) hook(step);
}

void DocumentStore::forgetInstances() {
    waitForSetUp();
    std::shared_ptr<DocumentStore> cloud;
    {
        std::lock_guard guard(instances().mutex);
        instances().local.reset();
        cloud = std::move(instances().cloud);
        instances().cloudReady = false;
    }
    if (cloud) {
        platform::NotificationCenter::defaultCenter().removeObserver(cloud.get());
        cloud->persistentStoreCoordinator()->removePersistentStore();
    }
    platform::UbiquityContainer::stopPresentingFiles();
    auto& dictionary = platform::Thread::current()->dictionary();
    dictionary.erase(localGuardKey);
    dictionary.erase(cloudGuardKey);
}

std::shared_ptr<platform::ManagedObjectModel> DocumentStore::loadModel() {
    static auto model = [] {
        auto made = std::make_shared<platform::ManagedObjectModel>(modelVersion);
        made->addEntity(Document::makeEntityDescription());
        made->addEntity(Page::makeEntityDescription());
        return made;
    }();
    return model;
}

std::shared_ptr<DocumentStore> DocumentStore::initLocal() {
    std::shared_ptr<DocumentStore> store(new DocumentStore(false));
    KES_LOG("Initializing DocumentStore / local");
    store->m_managedObjectModel = loadModel();
    store->m_persistentStoreCoordinator =
        std::make_shared<platform::PersistentStoreCoordinator>(store->m_managedObjectModel);
    // The file's check reads every page of it, and the maintenance pass every row: off the main thread,
    // the first screen waits for neither. Nothing else reads or writes the store before its readiness
    // step, which follows them, so a damaged file is found before anything is shown from it or changed
    // in it.
    startSetUpThread([store] {
        beforeSetUpStep(SetUpStep::Opening);
        store->addLocalStore(localURLFor(localDatabaseName));
        KES_LOG("asynchronously added persistent store!");
        store->maintainThenBecomeReady();
    });
    return store;
}

void DocumentStore::addLocalStore(const std::string& file) {
    platform::StoreError error;
    bool added = false;
    if (isEmptyStoreFile(file) && hasPageFiles(platform::Sandbox::documentsPath())) {
        error = {
            platform::StoreErrorCode::Damaged, "The store file is empty but page files remain", file, {}
        };
    } else {
        m_persistentStoreCoordinator->lock();
        added = m_persistentStoreCoordinator->addPersistentStore(file, { true, true }, &error);
        m_persistentStoreCoordinator->unlock();
    }
    if (added) return;
    platform::Console::write(
        platform::format("Unresolved error %@, %@", error.description(), error.userInfo()));
    if (!isDamage(error)) {
        m_openProblem = OpenProblem::Unavailable;
        return;
    }
    m_openProblem = OpenProblem::Damaged;
    m_keptCopyName = keptCopyOf(file).value_or("");
}

std::shared_ptr<DocumentStore> DocumentStore::initCloud() {
    auto container = platform::Sandbox::ubiquityContainerPath();
    if (!container) return nullptr;
    std::shared_ptr<DocumentStore> store(new DocumentStore(true));
    KES_LOG("Initializing DocumentStore / cloud");
    store->m_managedObjectModel = loadModel();
    store->m_persistentStoreCoordinator =
        std::make_shared<platform::PersistentStoreCoordinator>(store->m_managedObjectModel);
    prepareCloudDatabaseFile(*container);
    platform::StoreOptions options{ true, true, cloudContentName, *container + cloudLogsFolder };
    std::weak_ptr<DocumentStore> weak = store;
    // Only this store's imports: another coordinator's (a test's second installation) changed nothing here.
    platform::NotificationCenter::defaultCenter().addObserver(
        store.get(), platform::PersistentStoreDidImportUbiquitousContentChangesNotification,
        store->m_persistentStoreCoordinator.get(), [weak](const platform::Notification& notification) {
            if (auto alive = weak.lock())
                alive->handleNSPersistentStoreDidImportUbiquitousContentChangesNotification(notification);
        });
    // The page files of iCloud pages change and go in other installations too.
    platform::UbiquityContainer::startPresentingFiles(*container);
    platform::DispatchQueue::global().async(
        countedSetUp([store, file = iCloudDatabasePath(), options] { store->addCloudStore(file, options); }));
    return store;
}

void DocumentStore::prepareCloudDatabaseFile(const std::string& containerPath) {
    std::string file = iCloudDatabasePath();
    if (Settings::shouldResyncCloud()) {
        KES_LOG("Forced iCloud resynchronization in progress");
        // Rebuilt from the transaction logs when the store is added.
        platform::PersistentStoreCoordinator::removeStoreFiles(file);
        Settings::setShouldResyncCloud(false);
        return;
    }
    std::string old = containerPath + oldCloudDatabase;
    if (platform::fileExists(file) || !platform::fileExists(old)) return;
    // Journal files left beside a missing database belong to no database; the old one's go with it.
    platform::PersistentStoreCoordinator::removeStoreFiles(file);
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        if (platform::fileExists(old + suffix))
            platform::UbiquityContainer::setUbiquitous(false, old + suffix, file + suffix);
    }
    KES_LOG("Moving old iCloud database file");
}

void DocumentStore::addCloudStore(const std::string& file, const platform::StoreOptions& options) {
    for (int attempt = 1; attempt <= cloudAttempts; ++attempt) {
        if (attempt > 1) KES_LOG("Retry");
        KES_LOG("Adding persistent store.");
        platform::StoreError error;
        m_persistentStoreCoordinator->lock();
        bool added = m_persistentStoreCoordinator->addPersistentStore(file, options, &error);
        m_persistentStoreCoordinator->unlock();
        if (added) break;
        // The copy is rebuilt from the logs below; what it held is kept all the same, in case the logs
        // lack something.
        if (isDamage(error)) keptCopyOf(file);
        if (error.numericCode() == purgeCachedCopyCode) {
            platform::Console::write("Purging cached cloud database");
        } else {
            platform::Console::write(
                platform::format("Unresolved error %@, %@", error.description(), error.userInfo()));
        }
        // The next attempt rebuilds the copy from the transaction logs.
        platform::PersistentStoreCoordinator::removeStoreFiles(file);
    }
    maintainThenBecomeReady();
}

void DocumentStore::maintainThenBecomeReady() {
    bool changed = false;
    PageTakeBack::Removal removed;
    if (!m_isCloud) readMovesUnderWay();
    if (!m_persistentStoreCoordinator->hasPersistentStore()) {
        KES_LOG("Database could not be opened: nothing is read from it or saved in it");
    } else {
        if (!m_isCloud) beforeSetUpStep(SetUpStep::Maintenance);
        // The pass works in a context of its own, closed as soon as it is done. Left to this thread's guard,
        // its connection would stay open until the main thread let go of the guard (a pool thread's, never):
        // an idle connection loses its file locks whenever this process closes the file elsewhere (POSIX
        // locks belong to the process), and its own close then discards what another process committed
        // meanwhile to the journal.
        withOwnContext([&] {
            changed = doMaintenance();
            // Before readiness no new page can be on its way to its original: every page without one is
            // an earlier run's.
            removed = PageTakeBack::removeLeftovers(*this);
            changed = changed || removed.pages > 0;
            // Silent: announced by the readiness step, so that no one hears of a change to a store not
            // ready.
            if (changed && !commitMOC(threadManagedObjectContext(), true)) removed = {};
        });
    }
    platform::DispatchQueue::main().async(
        [store = shared_from_this(), changed, removed] { store->becomeReady(changed, removed); });
}

void DocumentStore::withOwnContext(const std::function<void()>& work) {
    auto& dictionary = platform::Thread::current()->dictionary();
    const std::string key = guardKey(m_isCloud);
    auto threadsOwn = dictionary.extract(key);
    dictionary[key] = MOCGuard::init(shared_from_this());
    work();
    dictionary.erase(key);
    if (threadsOwn) dictionary.insert(std::move(threadsOwn));
}

void DocumentStore::readMovesUnderWay() {
    std::map<std::string, bool> moves;
    for (const auto& [key, value] : m_persistentStoreCoordinator->metadata()) {
        if (key.rfind(moveKeyPrefix, 0) != 0 || !value.string()) continue;
        moves[key.substr(moveKeyPrefix.size())] = *value.string() == "cloud";
    }
    if (!moves.empty()) KES_LOG("%d moves between the stores were under way", static_cast<int>(moves.size()));
    std::lock_guard guard(m_movesMutex);
    m_movesUnderWay = std::move(moves);
}

std::optional<std::map<std::string, bool>> DocumentStore::knownMovesUnderWay() {
    auto local = instances().madeLocal();
    if (!local) return std::map<std::string, bool>();
    std::lock_guard guard(local->m_movesMutex);
    return local->m_movesUnderWay;
}

std::map<std::string, bool> DocumentStore::movesUnderWay() {
    return knownMovesUnderWay().value_or(std::map<std::string, bool>());
}

bool DocumentStore::isMoveUnderWay(const std::string& documentUUID) {
    return movesUnderWay().count(documentUUID) != 0;
}

bool DocumentStore::setMoveUnderWay(const std::string& documentUUID, std::optional<bool> toCloud) {
    auto local = localInstance();
    platform::StoreError error;
    Value value = toCloud ? Value(std::string(*toCloud ? "cloud" : "local")) : Value();
    if (!local->isReady() || !local->m_persistentStoreCoordinator->setMetadata(
                                 std::string(moveKeyPrefix) + documentUUID, value, &error)) {
        KES_LOG("The move of %@ could not be recorded: %@", documentUUID, error.description());
        return false;
    }
    std::lock_guard guard(local->m_movesMutex);
    auto& moves = local->m_movesUnderWay;
    if (!moves) moves.emplace();
    if (toCloud) {
        (*moves)[documentUUID] = *toCloud;
    } else {
        moves->erase(documentUUID);
    }
    return true;
}

void DocumentStore::findUnlistedPages(std::function<void(const std::vector<std::string>&)> found) {
    std::lock_guard guard(instances().mutex);
    startSetUpThread([store = shared_from_this(), found = std::move(found)] {
        auto unlisted = store->unlistedPages();
        platform::DispatchQueue::main().async([found, unlisted = std::move(unlisted)] { found(unlisted); });
    });
}

std::vector<std::string> DocumentStore::unlistedPages() {
    if (m_isCloud || !isReady()) return {};
    // Files written since the store was made are this launch's work (a new page's thumbnail may come
    // before its record), so only older ones count. They are listed before the records are read: a file
    // listed has its record by then unless it is lost, or its page was deleted meanwhile, whose files go
    // right after the deletion is saved, so only files still there in the end count.
    const std::string folder = platform::Sandbox::documentsPath();
    auto unlisted = pagesWithFiles(folder, m_madeAt);
    if (unlisted.empty()) return {};
    // A context of this look's own, let go of with it.
    auto guard = MOCGuard::init(shared_from_this());
    auto context = guard->managedObjectContext();
    std::uint64_t failures = context->fetchFailureCount();
    bool read = context->visitStoredRows(Page::entityName, { "pageUUID" }, [&](const auto& row) {
        if (auto uuid = row.text(0)) unlisted.erase(std::string(*uuid));
    });
    if (!read || context->fetchFailureCount() != failures) return {};
    std::erase_if(unlisted, [&](const std::string& uuid) { return !hasLocalPagesOwnFile(folder, uuid); });
    // Never removed: a journal lost or restored without its file takes records with it, and these
    // files may be all that is left of those pages.
    if (!unlisted.empty())
        KES_LOG("Files of %d pages the database does not list were found; they are kept",
                static_cast<int>(unlisted.size()));
    return { unlisted.begin(), unlisted.end() };
}

void DocumentStore::becomeReady(bool changed, PageTakeBack::Removal removed) {
    {
        std::lock_guard guard(m_readinessMutex);
        m_isReady = true;
    }
    m_readinessChanged.notify_all();
    // A store forgotten meanwhile (tests) no longer speaks for the installation.
    if (m_isCloud && instances().madeCloud().get() == this) instances().cloudReady = true;
    if (changed) {
        MOCDelay::postDBChange();
    } else {
        platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    }
    if (m_isCloud) KES_LOG("********* iCloud database is ready!");
    if (removed.pages > 0) {
        platform::NotificationCenter::defaultCenter().post(
            PagesTakenBackAtSetUpNotification, this,
            platform::Dictionary{ { "pages", removed.pages }, { "documents", removed.documents } });
    }
    Document::resumeMovesUnderWay();
}

void DocumentStore::waitForLocalReadiness() { localInstance()->waitForReadinessStep(60); }

bool DocumentStore::waitForReadinessStep(double timeout) {
    // The step waits for the main thread, which therefore never waits for it.
    if (platform::Thread::isMainThread()) return m_isReady;
    std::unique_lock lock(m_readinessMutex);
    return m_readinessChanged.wait_for(lock, std::chrono::duration<double>(timeout),
                                       [this] { return m_isReady.load(); });
}

void DocumentStore::handleNSPersistentStoreDidImportUbiquitousContentChangesNotification(
    const platform::Notification&) {
    platform::DispatchQueue::main().async([] {
        KES_LOG("---------- Incoming Changes from iCloud -----------");
        MOCDelay::postDBChange();
    });
}

std::shared_ptr<platform::ObjectContext> DocumentStore::threadManagedObjectContext() {
    return guardFor(guardKey(m_isCloud), shared_from_this())->managedObjectContext();
}

std::shared_ptr<platform::ObjectContext> DocumentStore::threadManagedObjectContextLocal() {
    return threadManagedObjectContextGuardLocal()->managedObjectContext();
}

std::shared_ptr<platform::ObjectContext> DocumentStore::threadManagedObjectContextCloud() {
    return threadManagedObjectContextGuardCloud()->managedObjectContext();
}

std::shared_ptr<MOCGuard> DocumentStore::threadManagedObjectContextGuardLocal() {
    return guardFor(localGuardKey, localInstance());
}

std::shared_ptr<MOCGuard> DocumentStore::threadManagedObjectContextGuardCloud() {
    return guardFor(cloudGuardKey, cloudInstance());
}

void DocumentStore::threadManagedObjectContextNoRunloopMode(bool noRunLoop) {
    threadManagedObjectContextGuardLocal()->setNoRunLoop(noRunLoop);
    threadManagedObjectContextGuardCloud()->setNoRunLoop(noRunLoop);
}

template <class Record>
std::vector<std::shared_ptr<Record>> DocumentStore::fetchRecords(platform::FetchRequest request) {
    request.entityName = Record::entityName;
    auto context = threadManagedObjectContext();
    std::uint64_t failures = context->fetchFailureCount();
    platform::StoreError error;
    auto records = context->fetchObjects<Record>(request, &error);
    if (context->fetchFailureCount() != failures)
        KES_LOG("Fetch of %@ failed: %@ (%@)", request.entityName, error.description(), error.reason);
    for (const auto& record : records) record->setStore(shared_from_this());
    return records;
}

template <class Record>
std::shared_ptr<Record> DocumentStore::recordWithKey(std::int64_t key) {
    auto record = std::dynamic_pointer_cast<Record>(
        threadManagedObjectContext()->objectWithPrimaryKey(Record::entityName, key));
    if (record) record->setStore(shared_from_this());
    return record;
}

std::shared_ptr<Document> DocumentStore::documentForUUID(const std::string& uuid) {
    RETURN_UNLESS_READY("documentForUUID", nullptr);
    auto found = fetchRecords<Document>({ {}, Predicate::equals("documentUUID", Value(uuid)), {} });
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<Page> DocumentStore::pageForUUID(const std::string& uuid) {
    RETURN_UNLESS_READY("pageForUUID", nullptr);
    auto context = threadManagedObjectContext();
    std::lock_guard lock(*context);
    auto found = fetchRecords<Page>({ {}, Predicate::equals("pageUUID", Value(uuid)), {} });
    return found.empty() ? nullptr : found.front();
}

std::vector<std::shared_ptr<Document>> DocumentStore::documentList() {
    RETURN_UNLESS_READY("documentList", {});
    KES_LOG("------------ LEGACY DOCUMENT FETCH -----");
    return fetchRecords<Document>({});
}

std::vector<std::shared_ptr<Document>> DocumentStore::documentListForCategory(
    const std::string& categoryUUID) {
    RETURN_UNLESS_READY("documentListFor", {});
    auto moving = knownMovesUnderWay();
    if (!moving) {
        KES_LOG("Moves between the stores not read yet. skipping documentListFor");
        return {};
    }
    KES_LOG("--- Request document list for %@ / cloud:%d in", categoryUUID, m_isCloud);
    auto found = fetchRecords<Document>(
        { {}, Predicate::equals("categoryUUID", Value(categoryUUID)), { { "lastModified", false } } });
    std::erase_if(found, [&](const std::shared_ptr<Document>& document) {
        return !moving->empty() && moving->count(document->documentUUID()) != 0;
    });
    readPages(found);
    KES_LOG("--- Request document list for %@ / cloud:%d out", categoryUUID, m_isCloud);
    return found;
}

void DocumentStore::readPages(const std::vector<std::shared_ptr<Document>>& documents) {
    if (documents.empty()) return;
    threadManagedObjectContext()->prefetchRelationship(
        std::vector<std::shared_ptr<platform::ManagedObject>>(documents.begin(), documents.end()), "pages");
}

std::optional<std::vector<std::shared_ptr<Document>>> DocumentStore::documentsInNeedOfUpload() {
    RETURN_UNLESS_READY("documentsInNeedOfUpload", std::nullopt);
    auto candidates = fetchRecords<Document>(
        { {},
          Predicate::isNotNil("uploadTargets") &&
              Predicate::equals("creatorDeviceId", Value(Settings::uniqueAppIdentifier())) &&
              Predicate::equals("stateIsReady", Value(true)),
          {} });
    if (candidates.empty()) return std::nullopt;
    auto context = threadManagedObjectContext();
    const auto moving = movesUnderWay();
    std::vector<std::shared_ptr<Document>> needing;
    for (const auto& document : candidates) {
        // Half of it may be in the other store: it uploads once it is whole.
        if (moving.count(document->documentUUID())) continue;
        std::optional<std::vector<std::shared_ptr<UploadTarget>>> targets;
        {
            std::lock_guard lock(*context);
            targets = document->uploadTargets();
        }
        for (const auto& target : targets.value_or(std::vector<std::shared_ptr<UploadTarget>>())) {
            // A destination without a first path has no identity, so nothing could upload to it.
            auto firstPath = target->firstPath();
            if (!firstPath || target->isUploaded() || target->isFailed()) continue;
            KES_LOG("  document in need of upload [%@, %@, %d, %d]: %@", target->name(), *firstPath,
                    target->isUploaded(), target->isFailed(), document->documentUUID());
            needing.push_back(document);
            break;
        }
    }
    return needing;
}

std::vector<std::shared_ptr<Page>> DocumentStore::pagesInNeedOfProcessing() {
    RETURN_UNLESS_READY("pagesInNeedOfProcessing", {});
    return fetchRecords<Page>(
        { {},
          Predicate::equals("stateIsReady", Value(false)) &&
              Predicate::equals("stateIsOriginalSaved", Value(true)) &&
              Predicate::equals("creatorDeviceId", Value(Settings::uniqueAppIdentifier())) &&
              Predicate::isNotNil("document"),
          {} });
}

std::shared_ptr<Document> DocumentStore::createNewDocumentForCategory(const std::string& categoryUUID) {
    RETURN_UNLESS_READY("createNewDocument", nullptr);
    auto document = threadManagedObjectContext()->insert<Document>(Document::entityName);
    if (!document) return nullptr;
    document->setDocumentNumber(newDocumentNumber);
    document->setCategoryUUID(categoryUUID);
    document->setCreatorDeviceId(Settings::uniqueAppIdentifier());
    document->setLastModified(nowInWholeSeconds());
    document->setStateIsReady(false);
    document->setUploadTargets(std::nullopt);
    document->setDocumentUUID(platform::makeUUIDString());
    KES_LOG("New document created with uuid %@", document->documentUUID());
    document->setStore(shared_from_this());
    return document;
}

std::shared_ptr<Page> DocumentStore::createNewPageForDocument(const std::shared_ptr<Document>& document) {
    RETURN_UNLESS_READY("createNewOrphanPage", nullptr);
    if (!document) return nullptr;
    auto context = threadManagedObjectContext();
    auto owner = document;
    // A record of another thread's context cannot hold this thread's page: use this thread's record of it.
    if (document->context() != context) owner = documentForUUID(document->documentUUID());
    auto page = owner ? context->insert<Page>(Page::entityName) : nullptr;
    if (!page) return nullptr;
    page->setStore(shared_from_this());
    page->setCreatorDeviceId(Settings::uniqueAppIdentifier());
    page->setDocument(owner);
    page->setPageNumber(static_cast<std::int64_t>(owner->pages().size()));
    page->setStateIsInCloud(m_isCloud);
    page->setStateIsReady(false);
    page->setStateIsUploaded(false);
    page->setStateIsOriginalSaved(false);
    page->setSelectedUploadMode(0);
    page->setCreatorDate(nowInWholeSeconds());
    page->setPageUUID(platform::makeUUIDString());
    KES_LOG("New page created with uuid %@", page->pageUUID());
    return page;
}

std::shared_ptr<Page> DocumentStore::createNewPageForDocumentUUID(const std::string& documentUUID) {
    RETURN_UNLESS_READY("createNewOrphanPage", nullptr);
    auto document = documentForUUID(documentUUID);
    return document ? createNewPageForDocument(document) : nullptr;
}

std::shared_ptr<Page> DocumentStore::createNewOrphanPageForCategory(const std::string& categoryUUID) {
    RETURN_UNLESS_READY("createNewOrphanPage", nullptr);
    auto document = createNewDocumentForCategory(categoryUUID);
    return document ? createNewPageForDocument(document) : nullptr;
}

bool DocumentStore::deletePage(const std::string& pageUUID) {
    RETURN_UNLESS_READY("deletePage", false);
    KES_LOG("Deleting page %@", pageUUID);
    auto page = pageForUUID(pageUUID);
    return page && page->deletePage();
}

bool DocumentStore::deleteDocument(const std::string& documentUUID) {
    RETURN_UNLESS_READY("deleteDocument", false);
    KES_LOG("Deleting document %@", documentUUID);
    auto document = documentForUUID(documentUUID);
    return document && document->deleteDocument();
}

bool DocumentStore::doMaintenance() {
    KES_LOG("Processing maintenance for database");
    auto context = threadManagedObjectContext();
    std::uint64_t failures = context->fetchFailureCount();
    // One look over the stored rows, making no record and copying no value: a library of thousands needs
    // changes to few of them. The rows are read without an index, so a document counts as empty only when
    // no stored page names it.
    struct Held {
        std::int64_t key;
        bool knownCategory;
        bool ready;
        int pages{ 0 };
        bool pagesReady{ true };
    };
    std::vector<Held> documents;
    std::vector<std::int64_t> orphans;
    bool read = context->visitStoredRows(
        Document::entityName, { "categoryUUID", "stateIsReady" }, [&](const auto& row) {
            documents.push_back(
                { row.key(), isKnownCategory(row.text(0).value_or(std::string_view())), row.boolean(1) });
        });
    // In key order, as the rows come: a page finds its document by halving.
    auto documentOf = [&documents](std::optional<std::int64_t> key) -> Held* {
        if (!key) return nullptr;
        auto at = std::lower_bound(documents.begin(), documents.end(), *key,
                                   [](const Held& held, std::int64_t wanted) { return held.key < wanted; });
        return at != documents.end() && at->key == *key ? &*at : nullptr;
    };
    read = read &&
           context->visitStoredRows(Page::entityName, { "document", "stateIsReady" }, [&](const auto& row) {
               Held* owner = documentOf(row.integer(0));
               if (!owner) {
                   orphans.push_back(row.key());
                   return;
               }
               ++owner->pages;
               owner->pagesReady = owner->pagesReady && row.boolean(1);
           });
    // A read that failed looks like a document without pages or a page without its document.
    if (!read || context->fetchFailureCount() != failures) {
        KES_LOG("Maintenance skipped: the database could not be read");
        return false;
    }

    bool changed = false;
    for (const Held& held : documents) {
        if (held.pages > 0 && held.knownCategory && held.pagesReady == held.ready) continue;
        auto document = recordWithKey<Document>(held.key);
        if (!document) continue;
        if (held.pages == 0) {
            KES_LOG("Removing orphaned document %@", document->documentUUID());
            document->deleteDocument();
            changed = true;
            continue;
        }
        if (!held.knownCategory) {
            KES_LOG("Moving unknown category document %@ to Misc", document->documentUUID());
            document->setCategoryUUID(MiscPreset::classUuid);
            changed = true;
        }
        if (held.pagesReady != document->stateIsReady()) {
            KES_LOG("Changing document %@ ready status to %d", document->documentUUID(), held.pagesReady);
            document->setStateIsReady(held.pagesReady);
            changed = true;
        }
    }
    // Orphaned pages go only where some document still has pages.
    if (std::none_of(documents.begin(), documents.end(), [](const Held& held) { return held.pages > 0; }))
        return changed;
    for (std::int64_t key : orphans) {
        auto page = recordWithKey<Page>(key);
        if (!page) continue;
        KES_LOG("Removing orphaned page %@", page->pageUUID());
        page->deletePage();
        changed = true;
    }
    return changed;
}

void DocumentStore::commitThread() {
    auto guard = existingGuard(guardKey(m_isCloud));
    if (guard && guard->managedObjectContext()->persistentStoreCoordinator() == m_persistentStoreCoordinator)
        commitMOC(guard->managedObjectContext());
}

std::shared_ptr<Page> DocumentStore::pageForUUIDInAnyStore(const std::string& uuid) {
    auto local = localInstance()->pageForUUID(uuid);
    if (local && local->document()) return local;
    auto cloud = cloudInstance();
    return cloud ? cloud->pageForUUID(uuid) : nullptr;
}

std::shared_ptr<Document> DocumentStore::documentForUUIDInAnyStore(const std::string& uuid) {
    auto local = localInstance()->documentForUUID(uuid);
    if (local && !local->pages().empty()) return local;
    auto cloud = cloudInstance();
    return cloud ? cloud->documentForUUID(uuid) : nullptr;
}

void DocumentStore::rollbackMOC(const std::shared_ptr<platform::ObjectContext>& context) {
    if (!context) return;
    context->rollback();
    std::lock_guard guard(scheduledRemovalsMutex());
    std::erase_if(scheduledRemovals(), [&](const ScheduledRemoval& removal) {
        auto owner = removal.context.lock();
        return !owner || owner == context;
    });
}

bool DocumentStore::commitMOC(const std::shared_ptr<platform::ObjectContext>& context, bool silent) {
    auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    if (!coordinator || !coordinator->hasPersistentStore()) {
        KES_LOG("PSC HAS NO STORES! SAVE CANCELLED!");
        return false;
    }
    platform::StoreError error;
    bool saved = false;
    {
        std::lock_guard lock(*context);
        saved = context->save(&error);
    }
    if (saved) {
        removeScheduledFiles(context);
        KES_LOG("MANAGED OBJECT CONTEXT COMMIT");
    } else {
        KES_LOG("MANAGED OBJECT CONTEXT SAVE ERROR: %@", error.description());
    }
    if (!silent) MOCDelay::postDBChange();
    return saved;
}

void DocumentStore::removeFilesAfterSave(const std::shared_ptr<platform::ObjectContext>& context,
                                         std::vector<std::string> paths) {
    if (!context) return;
    std::lock_guard guard(scheduledRemovalsMutex());
    for (auto& path : paths) {
        if (!path.empty()) scheduledRemovals().push_back({ context, std::move(path) });
    }
}

void DocumentStore::removeScheduledFiles(const std::shared_ptr<platform::ObjectContext>& context) {
    std::vector<std::string> due;
    {
        std::lock_guard guard(scheduledRemovalsMutex());
        std::erase_if(scheduledRemovals(), [&](const ScheduledRemoval& removal) {
            auto owner = removal.context.lock();
            // A context that went without saving took its deletions with it: its files stay.
            if (!owner) return true;
            if (owner != context) return false;
            due.push_back(removal.path);
            return true;
        });
    }
    for (const auto& path : due) ::unlink(path.c_str());
}

std::optional<std::string> DocumentStore::cloudURLFor(const std::string& name) {
    auto container = platform::Sandbox::ubiquityContainerPath();
    if (!container) return std::nullopt;
    return *container + "/Documents/" + name;
}

std::string DocumentStore::localURLFor(const std::string& name) {
    // Every page's file names pass here: the folder is made once for each sandbox root, not looked up
    // on disk for each name. Never destroyed: pages are still saved while the process exits.
    struct Folder {
        std::mutex mutex;
        std::string root, documents;
    };
    static auto* folder = new Folder;
    std::string current = platform::Sandbox::root();
    std::lock_guard guard(folder->mutex);
    if (current != folder->root) {
        folder->documents = platform::Sandbox::documentsPath();
        folder->root = std::move(current);
    }
    return folder->documents + "/" + name;
}

}  // namespace folivan
