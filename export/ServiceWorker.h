#pragma once
// What every service worker shares: the document, the destination, the weak links to its task and the
// queue, and the cancel flag, which any thread may set and the worker's thread tests at fixed points.
// The placeholder and the remote deletion do nothing unless a service says otherwise.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "export/UploadWorkerProtocol.h"

namespace folivan {

class Document;

class ServiceWorker : public UploadWorkerProtocol {
public:
    bool uploadPlaceholder(const platform::Array&) override { return true; }
    bool deleteRemote(const platform::Array&) override { return true; }
    void cancel() override { m_isCancelled = true; }
    bool isCancelled() const { return m_isCancelled; }
    void setIsCancelled(bool cancelled) { m_isCancelled = cancelled; }

    std::shared_ptr<UploadDelegateProtocol> delegate() const override;
    void setDelegate(std::weak_ptr<UploadDelegateProtocol> delegate) override;
    std::shared_ptr<UploadTask> task() const override;
    void setTask(std::weak_ptr<UploadTask> task) override;
    std::string uuid() const override;
    void setUuid(std::string uuid) override;
    std::shared_ptr<UploadTarget> target() const override;
    void setTarget(std::shared_ptr<UploadTarget> target) override;

protected:
    // The document of uuid(), fetched in this thread's context, or nothing; the console line names the
    // service when it is gone.
    std::shared_ptr<Document> resolveDocument(const std::string& serviceName) const;
    // Whether the document, as stored now, still waits for this destination: another task may have
    // carried it already while this one waited.
    bool destinationIsPending(const Document& document) const;

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<UploadDelegateProtocol> m_delegate;
    std::weak_ptr<UploadTask> m_task;
    std::string m_uuid;
    std::shared_ptr<UploadTarget> m_target;
    std::atomic<bool> m_isCancelled{ false };
};

}  // namespace folivan
