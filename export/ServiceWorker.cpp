/*
 * Holds the state that a worker shares between threads: each accessor takes the mutex for one
 * field and hands back a copy or a strong pointer. The links to the delegate and the task are weak
 * and are locked on each call, so a caller gets null once the other side is gone. The two helpers
 * at the end read that state through the accessors and compare it with the store.
 */
#include "export/ServiceWorker.h"

#include "export/UploadDelegateProtocol.h"
#include "export/UploadTask.h"
#include "platform/foundation/Console.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/UploadTarget.h"

namespace folivan {

std::shared_ptr<UploadDelegateProtocol> ServiceWorker::delegate() const {
    std::lock_guard guard(m_mutex);
    return m_delegate.lock();
}

void ServiceWorker::setDelegate(std::weak_ptr<UploadDelegateProtocol> delegate) {
    std::lock_guard guard(m_mutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<UploadTask> ServiceWorker::task() const {
    std::lock_guard guard(m_mutex);
    return m_task.lock();
}

void ServiceWorker::setTask(std::weak_ptr<UploadTask> task) {
    std::lock_guard guard(m_mutex);
    m_task = std::move(task);
}

std::string ServiceWorker::uuid() const {
    std::lock_guard guard(m_mutex);
    return m_uuid;
}

void ServiceWorker::setUuid(std::string uuid) {
    std::lock_guard guard(m_mutex);
    m_uuid = std::move(uuid);
}

std::shared_ptr<UploadTarget> ServiceWorker::target() const {
    std::lock_guard guard(m_mutex);
    return m_target;
}

void ServiceWorker::setTarget(std::shared_ptr<UploadTarget> target) {
    std::lock_guard guard(m_mutex);
    m_target = std::move(target);
}

std::shared_ptr<Document> ServiceWorker::resolveDocument(const std::string& serviceName) const {
    // uuid() takes and releases the mutex by itself, so the store is searched without it. The
    // mutex is not recursive: these helpers must not run with it held.
    auto document = DocumentStore::documentForUUIDInAnyStore(uuid());
    if (!document) platform::Console::write(serviceName + " upload: document " + uuid() + " not found");
    return document;
}

bool ServiceWorker::destinationIsPending(const Document& document) const {
    // One copy serves the whole check, so a setTarget() from another thread cannot swap the
    // destination halfway.
    auto target = this->target();
    if (!target || target->isUploaded() || target->isFailed()) return false;
    auto stored = document.getUploadTargets();
    if (!stored) return false;
    for (const auto& entry : *stored) {
        // The first stored entry with the same name and first path decides, and later duplicates
        // are not looked at. An entry without a first path never matches.
        if (entry->name() == target->name() && entry->firstPath() &&
            entry->firstPath() == target->firstPath())
            return !entry->isUploaded() && !entry->isFailed();
    }
    return false;
}

}  // namespace folivan
