#pragma once
// Makes sure every page shot on this installation gets processed: after every database change it asks
// both document stores for the pages still in need of processing and queues a PageProcessingTask for each
// one not already queued, one task running at a time, and announces every change of its queue with
// "FolivanJobQueueStateChanged" on the main queue. The application makes the shared instance once after
// launch and suspends and resumes it with the application; its methods are safe from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/PageProcessingTask.h"
#include "imaging/PageRetrySchedule.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace folivan {

class DocumentStore;

class DocumentProcessor : public std::enable_shared_from_this<DocumentProcessor> {
public:
    // The shared processor, made on first use and kept for the life of the process.
    static std::shared_ptr<DocumentProcessor> instance();
    // A processor of its own, observing database changes from now on (the application uses instance()).
    static std::shared_ptr<DocumentProcessor> init();
    ~DocumentProcessor();
    DocumentProcessor(const DocumentProcessor&) = delete;
    DocumentProcessor& operator=(const DocumentProcessor&) = delete;

    // What the upload queue is told of a page meant for Evernote when the page is queued here.
    using PlaceholderCall = std::function<void(const std::string& pageUUID)>;
    // The application installs the upload queue's call at start-up; without one nobody is told.
    static void setPlaceholderCall(PlaceholderCall call);

    // Queues a task for the page unless one is queued or running already, or the page failed lately and
    // its next attempt is not due.
    void appendPage(const std::string& pageUUID);
    // Queues every page the store reports in need of processing; nothing for no store.
    void addUnprocessedPages(const std::shared_ptr<DocumentStore>& store);

    // Whether a task for the page is queued or running.
    bool isProcessing(const std::string& pageUUID) const;
    // Whether the page's last task in this run failed; it may be queued again later.
    bool hasFailed(const std::string& pageUUID) const { return m_retries.hasFailed(pageUUID); }

    // A suspended processor starts no new task; the running one goes on.
    void suspend() { m_queue.setSuspended(true); }
    void resume() { m_queue.setSuspended(false); }
    // Queued and running tasks.
    int jobCount() const { return m_queue.operationCount(); }
    bool isEmpty() const { return jobCount() == 0; }

private:
    DocumentProcessor();
    void observe();
    void handleDatabaseChange();
    // Asks the scan worker for a scan, unless one is waiting to start already.
    void scheduleScan();
    void handleDatabaseChangeBackground();
    void tellUploaderAboutPage(const std::string& pageUUID);
    void taskEnded(const std::string& pageUUID, PageProcessingTask::Outcome outcome);
    void postQueueStateChanged();

    platform::OperationQueue m_queue{ "DocumentProcessor" };
    // Serialises appendPage's check and add, so two scans cannot queue a page twice.
    std::mutex m_queueMutex;
    // One scan at a time; notices that arrive while a scan waits to start add no further scan.
    platform::DispatchQueue m_scanQueue{ "DocumentProcessor scan" };
    std::atomic<bool> m_scanPending{ false };
    PageRetrySchedule m_retries;
};

}  // namespace folivan
