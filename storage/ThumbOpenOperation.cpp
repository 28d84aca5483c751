#include "storage/ThumbOpenOperation.h"

#include "storage/CloudImageFile.h"

namespace folivan {

std::shared_ptr<ThumbOpenOperation> ThumbOpenOperation::operationForImage(const std::shared_ptr<CloudImageFile>& file) {
    auto operation = std::make_shared<ThumbOpenOperation>();
    operation->setCloudFile(file);
    return operation;
}

void ThumbOpenOperation::start() {
    if (isCancelled()) {
        finish();
        return;
    }
    setExecuting(true);
    auto file = cloudFile();
    if (!file) {
        finish();
        return;
    }
    if (file->isOpening()) {
        // The open already ran or runs: its one report will not come for this operation, so hand over
        // what the file holds and give the slot back now.
        if (file->data() && !file->data()->empty()) {
            if (auto delegate = file->delegate()) delegate->cloudFileChanged(*file);
        }
        finish();
        return;
    }
    file->beginOpen();
}

std::shared_ptr<CloudImageFile> ThumbOpenOperation::cloudFile() const {
    std::lock_guard guard(m_mutex);
    return m_cloudFile.lock();
}

void ThumbOpenOperation::setCloudFile(const std::weak_ptr<CloudImageFile>& file) {
    std::lock_guard guard(m_mutex);
    m_cloudFile = file;
}

}  // namespace folivan
