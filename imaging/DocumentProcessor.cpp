/*
 * Turns database change notices into page processing tasks. A notice schedules a scan, the scan
 * asks both stores for pages, and appendPage queues a task for a page that is neither queued nor
 * barred by the retry schedule. When a task ends, its outcome updates that schedule, and a failure
 * may bring on another scan after a delay. Callbacks hold the processor weakly, so a late one
 * finds it gone and does nothing.
 */
#include "imaging/DocumentProcessor.h"

#include "core/JobQueueNotification.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"

namespace folivan {
namespace {

std::mutex& placeholderMutex() {
    // Allocated once and never deleted, so threads still running while the process exits never
    // meet a destroyed mutex.
    static auto* mutex = new std::mutex;
    return *mutex;
}

DocumentProcessor::PlaceholderCall& installedPlaceholderCall() {
    static auto* call = new DocumentProcessor::PlaceholderCall;
    return *call;
}

}  // namespace

void DocumentProcessor::setPlaceholderCall(PlaceholderCall call) {
    std::lock_guard guard(placeholderMutex());
    installedPlaceholderCall() = std::move(call);
}

std::shared_ptr<DocumentProcessor> DocumentProcessor::instance() {
    static auto* shared = new std::shared_ptr<DocumentProcessor>(init());
    return *shared;
}

std::shared_ptr<DocumentProcessor> DocumentProcessor::init() {
    // observe() needs weak_from_this(), which stays empty until a shared_ptr owns the object, so
    // registration cannot move into the constructor.
    std::shared_ptr<DocumentProcessor> processor(new DocumentProcessor);
    processor->observe();
    return processor;
}

DocumentProcessor::DocumentProcessor() {
    KES_LOG("DocumentProcessor init");
    m_queue.setMaxConcurrentOperationCount(1);
}

DocumentProcessor::~DocumentProcessor() {
    KES_LOG("DocumentProcessor dealloc");
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_queue.setOperationsChangedHandler({});
}

void DocumentProcessor::observe() {
    std::weak_ptr<DocumentProcessor> weakSelf = weak_from_this();
    m_queue.setOperationsChangedHandler([weakSelf] {
        if (auto self = weakSelf.lock()) self->postQueueStateChanged();
    });
    platform::NotificationCenter::defaultCenter().addObserver(this, ThreadDatabaseChangeNotification, nullptr,
                                                              [weakSelf](const platform::Notification&) {
                                                                  if (auto self = weakSelf.lock())
                                                                      self->handleDatabaseChange();
                                                              });
}

void DocumentProcessor::handleDatabaseChange() {
    KES_LOG("Processor: Database changed");
    scheduleScan();
}

void DocumentProcessor::scheduleScan() {
    // exchange hands back the old value, so of several threads arriving together only the one that
    // saw false queues a scan.
    if (m_scanPending.exchange(true)) return;
    std::weak_ptr<DocumentProcessor> weakSelf = weak_from_this();
    m_scanQueue.async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Cleared before the scan, so a change committed while it runs gets a scan of its own.
        self->m_scanPending = false;
        self->handleDatabaseChangeBackground();
    });
}

void DocumentProcessor::handleDatabaseChangeBackground() {
    // Pool threads never run their run loops: this thread's contexts see other saves by fetching anew.
    DocumentStore::threadManagedObjectContextNoRunloopMode(true);
    addUnprocessedPages(DocumentStore::localInstance());
    addUnprocessedPages(DocumentStore::cloudInstance());
}

void DocumentProcessor::addUnprocessedPages(const std::shared_ptr<DocumentStore>& store) {
    if (!store) return;
    for (const auto& page : store->pagesInNeedOfProcessing()) appendPage(page->pageUUID());
}

void DocumentProcessor::appendPage(const std::string& pageUUID) {
    // Done before the lock and the duplicate check: the call may run again for a page already
    // queued, and it never runs under m_queueMutex.
    tellUploaderAboutPage(pageUUID);
    std::lock_guard guard(m_queueMutex);
    if (isProcessing(pageUUID) || !m_retries.mayQueue(pageUUID)) return;
    KES_LOG("Adding page %@ to processing queue", pageUUID);
    auto task = PageProcessingTask::initWithUUID(pageUUID);
    std::weak_ptr<DocumentProcessor> weakSelf = weak_from_this();
    // The task holds its completion block, so a strong capture of the task there would form a
    // cycle that keeps it alive.
    std::weak_ptr<PageProcessingTask> weakTask = task;
    task->setCompletionBlock([weakSelf, weakTask, pageUUID] {
        auto self = weakSelf.lock();
        auto task = weakTask.lock();
        if (self && task) self->taskEnded(pageUUID, task->outcome());
    });
    m_queue.addOperation(task);
    postQueueStateChanged();
}

bool DocumentProcessor::isProcessing(const std::string& pageUUID) const {
    for (const auto& operation : m_queue.operations()) {
        auto task = std::dynamic_pointer_cast<PageProcessingTask>(operation);
        if (task && task->uuid() == pageUUID) return true;
    }
    return false;
}

void DocumentProcessor::tellUploaderAboutPage(const std::string& pageUUID) {
    auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
    if (!page || page->selectedUploadMode() != 1 || !Settings::isEvernoteEnabled()) return;
    PlaceholderCall call;
    {
        // Copied under the lock but called after its release, so the callback may itself call
        // setPlaceholderCall without deadlocking on this non-recursive mutex.
        std::lock_guard guard(placeholderMutex());
        call = installedPlaceholderCall();
    }
    if (call) call(pageUUID);
}

void DocumentProcessor::taskEnded(const std::string& pageUUID, PageProcessingTask::Outcome outcome) {
    // A skipped task leaves the retry record as it was: it neither counts as a failure nor forgets
    // earlier ones.
    if (outcome == PageProcessingTask::Outcome::Skipped) return;
    if (outcome != PageProcessingTask::Outcome::Failed) {
        m_retries.forget(pageUUID);
        return;
    }
    auto delay = m_retries.recordFailure(pageUUID);
    // An empty delay means the attempts are used up, so no further scan is scheduled from here.
    if (!delay) {
        KES_LOG("Processing page %@ failed %d times; not trying again before the next launch", pageUUID,
                PageRetrySchedule::kMaxAttempts);
        return;
    }
    KES_LOG("Processing page %@ failed; trying again in %.0f s", pageUUID, *delay);
    std::weak_ptr<DocumentProcessor> weakSelf = weak_from_this();
    // The retry is a whole scan, not a direct append, so the page is queued again only if a store
    // still reports it and mayQueue then agrees.
    platform::DispatchQueue::main().after(*delay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->scheduleScan();
    });
}

void DocumentProcessor::postQueueStateChanged() {
    std::weak_ptr<DocumentProcessor> weakSelf = weak_from_this();
    // Posting asynchronously matters because appendPage calls this while holding m_queueMutex; an
    // observer run in place that called appendPage would deadlock.
    platform::DispatchQueue::main().async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            platform::NotificationCenter::defaultCenter().post(FolivanJobQueueStateChangedNotification,
                                                               self.get());
        }
    });
}

}  // namespace folivan
