#pragma once
// The application's one upload queue: while the network is reachable and a service is signed in it finds,
// in both stores, the documents with destinations neither uploaded nor failed and queues one UploadTask
// per destination on the worker of its service, one task running at a time. Nothing of it is saved: the
// next scan finds every pending destination again. Made once on the main queue after launch and never
// destroyed; safe from any thread. Every change of its queue is announced with
// "FolivanJobQueueStateChanged" on the main queue.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "export/UploadDelegateProtocol.h"
#include "platform/foundation/OperationQueue.h"

namespace platform {
class Reachability;
}

namespace folivan {

class DocumentStore;
class UploadTarget;
class UploadWorkerProtocol;

class DocumentUploader : public UploadDelegateProtocol,
                         public std::enable_shared_from_this<DocumentUploader> {
public:
    // The shared queue over the reachability of 0.0.0.0, started on first use.
    static std::shared_ptr<DocumentUploader> instance();
    // The shared queue's address, the object of its notices, known before it starts (the application's
    // banner compares notices with it from launch on, while the queue starts after launch).
    static const void* noticeObject();
    // A queue of its own over the given reachability (the application uses instance()).
    static std::shared_ptr<DocumentUploader> init(std::shared_ptr<platform::Reachability> reachability);
    ~DocumentUploader() override;
    DocumentUploader(const DocumentUploader&) = delete;
    DocumentUploader& operator=(const DocumentUploader&) = delete;

    // Waiting and running tasks.
    int jobCount() const { return m_queue.operationCount(); }
    bool isEmpty() const { return jobCount() == 0; }
    // The short message of the last error report, for the banner; nothing after a finished upload.
    std::optional<std::string> errorMessage() const;
    bool isOnline() const { return m_isOnline; }
    bool uploadsAreAllowed() const { return m_uploadsAreAllowed; }

    // Whether a waiting or running task serves the document's destination of that name and first path.
    bool isTargetInQueue(const UploadTarget& target, const std::string& documentUUID) const;
    // Queues the document's pending destinations in stored order, up to the first one that is queued already
    // or has no worker.
    void upload(const std::string& documentUUID);
    // A new worker for the destination's service; nothing for an unknown type.
    static std::shared_ptr<UploadWorkerProtocol> workerFor(const UploadTarget& target);
    // The page processor's call for pages meant for Evernote; it queues nothing.
    void appendPlaceholderOnly(const std::string& pageUUID) const;

    void uploadConnectError(UploadWorkerProtocol& worker, const std::string& error,
                            const std::string& shortMessage) override;
    void uploadTransmitError(UploadWorkerProtocol& worker, const std::string& error,
                             const std::string& shortMessage) override;
    void uploadDone(UploadWorkerProtocol& worker) override;

    // The steps, on the threads the queue uses for them.
    void reachabilityChange(std::uint32_t flags);  // main thread
    void handleDatabaseChange();                   // main thread
    void handleDatabaseChangeBackground();
    void addUnprocessedPages(const std::shared_ptr<DocumentStore>& store);

    platform::OperationQueue& queue() { return m_queue; }
    platform::OperationQueue& fastqueue() { return m_fastqueue; }

private:
    DocumentUploader() = default;
    static std::shared_ptr<DocumentUploader>& shared();
    void start(std::shared_ptr<platform::Reachability> reachability);
    void postQueueStateChanged();
    bool isTargetInQueueLocked(const UploadTarget& target, const std::string& documentUUID) const;

    platform::OperationQueue m_queue{ "DocumentUploader" };
    platform::OperationQueue m_fastqueue{ "DocumentUploader fast" };
    // Held for the queued test and the addition that follows it, as one step, so overlapping scans queue a
    // destination once. Nothing under it calls a store.
    mutable std::mutex m_queueLock;
    std::shared_ptr<platform::Reachability> m_reachability;
    std::atomic<bool> m_uploadsAreAllowed{ false };
    std::atomic<bool> m_isOnline{ false };
    mutable std::mutex m_errorMutex;
    std::optional<std::string> m_errorMessage;
};

}  // namespace folivan
