#pragma once
// Queues the opening of one page image file, so a screen can open many thumbnails through a queue of
// limited width: the operation only starts the open and finishes when the file reports back.
// Runs on its queue's threads; holds its file weakly.

#include <memory>
#include <mutex>

#include "platform/foundation/OperationQueue.h"

namespace folivan {

class CloudImageFile;

class ThumbOpenOperation : public platform::Operation {
public:
    static std::shared_ptr<ThumbOpenOperation> operationForImage(const std::shared_ptr<CloudImageFile>& file);

    bool isAsynchronous() const override { return true; }
    void start() override;

    std::shared_ptr<CloudImageFile> cloudFile() const;
    void setCloudFile(const std::weak_ptr<CloudImageFile>& file);

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<CloudImageFile> m_cloudFile;
};

}  // namespace folivan
