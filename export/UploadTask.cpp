/*
 * Wraps a worker and a command number as a queue operation: the factory ties the two together,
 * main() runs the one command at lowered priority, and cancel() passes the request on to the
 * worker.
 */
#include "export/UploadTask.h"

#include "platform/foundation/Thread.h"
#include "storage/DocumentStore.h"

namespace folivan {

std::shared_ptr<UploadTask> UploadTask::initWithWorker(std::shared_ptr<UploadWorkerProtocol> worker,
                                                       int command, platform::Array arguments) {
    std::shared_ptr<UploadTask> task(new UploadTask);
    task->m_worker = std::move(worker);
    task->m_arguments = std::move(arguments);
    task->m_command = command;
    // The weak back link needs a shared pointer that already exists, so it is set here and not in
    // the constructor. The worker must not be null.
    task->m_worker->setTask(task);
    return task;
}

UploadTask::~UploadTask() { m_worker->setTask({}); }

void UploadTask::main() {
    DocumentStore::threadManagedObjectContextNoRunloopMode(true);
    // The queue's pool thread serves other work afterwards, so it gets its old priority back.
    auto thread = platform::Thread::current();
    double previous = thread->priority();
    thread->setPriority(kPriority);
    // The commands' bool results are dropped; a worker reports its outcome through its delegate.
    switch (m_command) {
        case 1:
            m_worker->uploadPlaceholder(m_arguments);
            break;
        case 2:
            m_worker->uploadBody(m_arguments);
            break;
        case 3:
            m_worker->deleteRemote(m_arguments);
            break;
        default:
            break;
    }
    thread->setPriority(previous);
}

void UploadTask::cancel() {
    // Sets the worker's own flag, which a running command can test, before the operation is
    // marked.
    m_worker->cancel();
    Operation::cancel();
}

}  // namespace folivan
