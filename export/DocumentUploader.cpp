/*
 * Finds documents with outstanding upload targets and queues one task per target, running one at a
 * time. A scan starts when the database changes, on the document thread, or when the network is
 * reachable, on a thread of its own; both go through the local and the cloud store. Losing the
 * network cancels the queues and blocks further scans. Workers report back through the delegate
 * methods, which keep or clear one shared error message. Callbacks hold weak pointers, so an
 * uploader can go away while work is pending.
 */
#include "export/DocumentUploader.h"

#include "core/JobQueueNotification.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "export/EvernoteWorker.h"
#include "export/PdfServiceWorker.h"
#include "export/UploadTask.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/net/Reachability.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/UploadTarget.h"

namespace folivan {

// Creates the object without starting it, and never destroys it.
std::shared_ptr<DocumentUploader>& DocumentUploader::shared() {
    static auto* shared = new std::shared_ptr<DocumentUploader>(new DocumentUploader);
    return *shared;
}

std::shared_ptr<DocumentUploader> DocumentUploader::instance() {
    static std::once_flag started;
    // Callers that arrive during the first start wait until it is complete. Nothing inside start
    // may call instance(), as it would wait for itself.
    std::call_once(started, [] { shared()->start(platform::Reachability::withZeroAddress()); });
    return shared();
}

// Gives observers the object to match notices against, without starting the uploader as instance()
// would.
const void* DocumentUploader::noticeObject() { return shared().get(); }

// Makes a separate uploader that watches the given reachability; with a null one it follows
// database changes but not the network.
std::shared_ptr<DocumentUploader> DocumentUploader::init(
    std::shared_ptr<platform::Reachability> reachability) {
    std::shared_ptr<DocumentUploader> uploader(new DocumentUploader);
    uploader->start(std::move(reachability));
    return uploader;
}

// Kept apart from the constructor because weak_from_this gives an empty pointer until a shared_ptr
// owns the object, and every callback here depends on it.
void DocumentUploader::start(std::shared_ptr<platform::Reachability> reachability) {
    KES_LOG("DocumentUploader init");
    std::weak_ptr<DocumentUploader> weakSelf = weak_from_this();
    m_queue.setMaxConcurrentOperationCount(1);
    m_queue.setOperationsChangedHandler([weakSelf] {
        if (auto self = weakSelf.lock()) self->postQueueStateChanged();
    });
    m_fastqueue.setMaxConcurrentOperationCount(1);
    platform::NotificationCenter::defaultCenter().addObserver(this, ThreadDatabaseChangeNotification, nullptr,
                                                              [weakSelf](const platform::Notification&) {
                                                                  if (auto self = weakSelf.lock())
                                                                      self->handleDatabaseChange();
                                                              });
    m_reachability = std::move(reachability);
    if (!m_reachability) return;
    m_reachability->setCallbackOnMainQueue([weakSelf](std::uint32_t flags) {
        if (auto self = weakSelf.lock()) self->reachabilityChange(flags);
    });
    // Handles the present state at once instead of waiting for the first change.
    if (auto flags = m_reachability->flags()) reachabilityChange(*flags);
}

DocumentUploader::~DocumentUploader() {
    // The callbacks are taken off before the members go, so neither the network watch nor the
    // queue keeps a handler of a dead uploader.
    if (m_reachability) m_reachability->setCallbackOnMainQueue({});
    KES_LOG("DocumentUploader dealloc");
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_queue.setOperationsChangedHandler({});
}

std::optional<std::string> DocumentUploader::errorMessage() const {
    std::lock_guard guard(m_errorMutex);
    return m_errorMessage;
}

void DocumentUploader::reachabilityChange(std::uint32_t flags) {
    using platform::Reachability;
    m_isOnline = (flags & Reachability::kReachable) != 0;
    KES_LOG("Reachability changed: %x", flags);
    if (m_isOnline) {
        KES_LOG(" - internet: %d", 1);
        KES_LOG(" - wlan    : %d", (flags & Reachability::kIsWWAN) ? 0 : 1);
        KES_LOG("Resuming uploads");
        // Set before the thread starts, because the scan there returns at once while uploads are
        // not allowed.
        m_uploadsAreAllowed = true;
        std::weak_ptr<DocumentUploader> weakSelf = weak_from_this();
        // A thread of its own keeps the scan off the main queue, where this callback arrives.
        platform::Thread::make([weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            // This thread runs no run loop: its contexts see other threads' saves by fetching anew.
            DocumentStore::threadManagedObjectContextNoRunloopMode(true);
            self->handleDatabaseChangeBackground();
        })->start();
    } else {
        KES_LOG(" - internet: %d", 0);
        KES_LOG(" - wlan    : %d", 0);
        KES_LOG("Cancelling upload queues");
        // Cancelled work gets another chance: when the network returns, the stores are scanned
        // again for documents that need uploading.
        m_fastqueue.cancelAllOperations();
        m_queue.cancelAllOperations();
        m_uploadsAreAllowed = false;
    }
}

void DocumentUploader::handleDatabaseChange() {
    KES_LOG("Processor: Database changed");
    if (!m_uploadsAreAllowed) return;
    auto thread = ThreadManager::documentThread();
    // After the thread manager has been stopped there is no document thread, and the change is
    // ignored.
    if (!thread) return;
    std::weak_ptr<DocumentUploader> weakSelf = weak_from_this();
    thread->perform([weakSelf] {
        if (auto self = weakSelf.lock()) self->handleDatabaseChangeBackground();
    });
}

void DocumentUploader::handleDatabaseChangeBackground() {
    addUnprocessedPages(DocumentStore::localInstance());
    addUnprocessedPages(DocumentStore::cloudInstance());
}

void DocumentUploader::addUnprocessedPages(const std::shared_ptr<DocumentStore>& store) {
    // Asked again here because the network may have gone since the scan was requested. The store
    // may be null, for instance when there is no cloud store.
    if (!store || !m_uploadsAreAllowed) return;
    // With no service enabled the store is not even queried.
    if (!Settings::isEvernoteEnabled() && !Settings::isDropboxEnabled() &&
        !Settings::isGoogleDriveEnabled() && !Settings::isWebDavEnabled())
        return;
    KES_LOG("Adding pages to upload queue");
    auto documents = store->documentsInNeedOfUpload();
    if (!documents) return;
    for (const auto& document : *documents) {
        std::string uuid = document->documentUUID();
        KES_LOG("Checking document %@", uuid);
        upload(uuid);
    }
}

void DocumentUploader::upload(const std::string& documentUUID) {
    std::optional<std::vector<std::shared_ptr<UploadTarget>>> targets;
    // Documents travel by UUID and are looked up again here, so the targets are the current ones.
    // A document that is no longer found queues nothing.
    if (auto document = DocumentStore::documentForUUIDInAnyStore(documentUUID))
        targets = document->getUploadTargets();
    if (targets) {
        std::weak_ptr<UploadDelegateProtocol> delegate = weak_from_this();
        for (const auto& target : *targets) {
            // A target marked as failed is left out like an uploaded one, so a scan does not retry
            // it.
            if (!target || target->isUploaded() || target->isFailed()) continue;
            // Held from the check to the insertion. The document thread and the reconnect thread
            // can scan at the same time, and without this both could queue the same target.
            std::lock_guard guard(m_queueLock);
            if (isTargetInQueueLocked(*target, documentUUID)) break;
            auto worker = workerFor(*target);
            if (!worker) break;
            worker->setUuid(documentUUID);
            worker->setDelegate(delegate);
            worker->setTarget(target);
            m_queue.addOperation(UploadTask::initWithWorker(worker, 2));
        }
    }
    // Posted even when nothing was queued, so observers must read the state rather than assume a
    // new job.
    postQueueStateChanged();
    KES_LOG("Upload initiated");
}

bool DocumentUploader::isTargetInQueue(const UploadTarget& target, const std::string& documentUUID) const {
    std::lock_guard guard(m_queueLock);
    return isTargetInQueueLocked(target, documentUUID);
}

// The caller must hold m_queueLock. upload() uses this form because the public one would take the
// lock a second time.
bool DocumentUploader::isTargetInQueueLocked(const UploadTarget& target,
                                             const std::string& documentUUID) const {
    for (const auto& operation : m_queue.operations()) {
        auto task = std::dynamic_pointer_cast<UploadTask>(operation);
        // Finished tasks do not count, so a target can be queued again after its earlier task has
        // ended.
        if (!task || task->isFinished() || task->uuid() != documentUUID) continue;
        auto queued = task->target();
        if (!queued) continue;
        KES_LOG("TASK %@ == %@", queued->name(), target.name());
        // Name and first path must both match: the same service with two different folders makes
        // two separate jobs.
        if (queued->name() == target.name() && queued->firstPath() == target.firstPath()) return true;
    }
    return false;
}

std::shared_ptr<UploadWorkerProtocol> DocumentUploader::workerFor(const UploadTarget& target) {
    switch (target.uploadType()) {
        case UploadTypeEvernote:
            return std::make_shared<EvernoteWorker>();
        case UploadTypeDropbox:
            return std::make_shared<DropboxWorker>();
        case UploadTypeGoogleDrive:
            return std::make_shared<GoogleDriveWorker>();
        case UploadTypeWebDAV:
            return std::make_shared<WebDAVWorker>();
        // An unknown type has no worker, and upload() then stops going through that document's
        // targets.
        default:
            return nullptr;
    }
}

void DocumentUploader::appendPlaceholderOnly(const std::string&) const {}

void DocumentUploader::uploadConnectError(UploadWorkerProtocol&, const std::string&,
                                          const std::string& shortMessage) {
    {
        // The block releases the lock before the queues are cancelled, so a worker that reports
        // during the cancelling can take it. While a message is kept, further connection errors
        // return here: the first text stays and the queues are not cancelled again.
        std::lock_guard guard(m_errorMutex);
        if (m_errorMessage) return;
        m_errorMessage = shortMessage;
    }
    m_queue.cancelAllOperations();
    m_fastqueue.cancelAllOperations();
}

void DocumentUploader::uploadTransmitError(UploadWorkerProtocol&, const std::string&,
                                           const std::string& shortMessage) {
    std::lock_guard guard(m_errorMutex);
    // Replaces an earlier message and leaves the queues running, since a failed transfer need not
    // affect the other jobs.
    m_errorMessage = shortMessage;
}

void DocumentUploader::uploadDone(UploadWorkerProtocol&) {
    std::lock_guard guard(m_errorMutex);
    // A success clears the message, which also lets the next connection error cancel the queues
    // again.
    m_errorMessage.reset();
}

void DocumentUploader::postQueueStateChanged() {
    std::weak_ptr<DocumentUploader> weakSelf = weak_from_this();
    // The notice is sent later on the main queue, so this can be called from any thread and
    // observers never run inside the caller's locks. If the uploader is gone by then, nothing is
    // posted.
    platform::DispatchQueue::main().async([weakSelf] {
        if (auto self = weakSelf.lock())
            platform::NotificationCenter::defaultCenter().post(FolivanJobQueueStateChangedNotification,
                                                               self.get());
    });
}

}  // namespace folivan
