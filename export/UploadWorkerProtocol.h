#pragma once
// What the upload queue asks of a service worker: one document, one destination, and the commands a task
// runs on the upload queue's thread. The task owns the worker; the worker points back to its task and to
// the queue (its delegate) weakly. cancel() may come from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace folivan {

class UploadDelegateProtocol;
class UploadTarget;
class UploadTask;

class UploadWorkerProtocol {
public:
    virtual ~UploadWorkerProtocol() = default;

    virtual bool uploadPlaceholder(const platform::Array& arguments) = 0;
    // The upload; false when it did not start, true once an outcome has been recorded.
    virtual bool uploadBody(const platform::Array& arguments) = 0;
    virtual bool deleteRemote(const platform::Array& arguments) = 0;
    // Asks the worker to stop at its next test point.
    virtual void cancel() = 0;

    virtual std::shared_ptr<UploadDelegateProtocol> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<UploadDelegateProtocol> delegate) = 0;
    virtual std::shared_ptr<UploadTask> task() const = 0;
    virtual void setTask(std::weak_ptr<UploadTask> task) = 0;
    virtual std::string uuid() const = 0;
    virtual void setUuid(std::string uuid) = 0;
    // 1 Evernote, 2 Dropbox, 3 Google Drive, 4 WebDAV, as the destination's upload type.
    virtual std::int32_t type() const = 0;
    virtual std::shared_ptr<UploadTarget> target() const = 0;
    virtual void setTarget(std::shared_ptr<UploadTarget> target) = 0;
};

}  // namespace folivan
