#pragma once
// One command of one worker, as an operation of the upload queue: 1 the placeholder, 2 the upload,
// 3 the remote deletion, anything else nothing. Owns its worker. Runs on the upload queue's thread;
// cancel() may come from any thread and reaches the worker first.

#include <memory>
#include <string>

#include "export/UploadWorkerProtocol.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"

namespace folivan {

class UploadTask : public platform::Operation {
public:
    static constexpr double kPriority = 0.2;

    static std::shared_ptr<UploadTask> initWithWorker(std::shared_ptr<UploadWorkerProtocol> worker,
                                                      int command, platform::Array arguments = {});
    ~UploadTask() override;

    void main() override;
    void cancel() override;

    const std::shared_ptr<UploadWorkerProtocol>& worker() const { return m_worker; }
    int command() const { return m_command; }
    const platform::Array& arguments() const { return m_arguments; }
    // The worker's.
    std::string uuid() const { return m_worker->uuid(); }
    std::shared_ptr<UploadTarget> target() const { return m_worker->target(); }
    std::int32_t type() const { return m_worker->type(); }

private:
    UploadTask() = default;
    std::shared_ptr<UploadWorkerProtocol> m_worker;
    int m_command{ 0 };
    platform::Array m_arguments;
};

}  // namespace folivan
