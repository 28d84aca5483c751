#pragma once
// Operations and the queues that run them. An operation queue starts its operations in the order they
// were added on pool threads, at most maxConcurrentOperationCount at once; an asynchronous operation
// holds its slot until it calls finish(). Safe from any thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    virtual ~Operation() = default;

    // The work. A synchronous operation is finished when main returns.
    virtual void main() {}
    // An asynchronous operation starts its work in start() or main() and calls finish() when done.
    virtual bool isAsynchronous() const { return false; }

    // Runs the operation: finishes at once when cancelled, otherwise main(), then finish() unless
    // asynchronous. Queues call it; call it by hand only for an operation in no queue.
    virtual void start();

    // Subclasses that must pass the request on override it and call this one.
    virtual void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isExecuting() const { return m_executing; }
    bool isFinished() const { return m_finished; }

    // Runs once, on the finishing thread, after the operation finished.
    void setCompletionBlock(std::function<void()> block);

    // Marks the operation finished; later calls do nothing.
    void finish();

protected:
    void setExecuting(bool executing) { m_executing = executing; }

private:
    friend class OperationQueue;
    std::atomic<bool> m_cancelled{ false };
    std::atomic<bool> m_executing{ false };
    std::atomic<bool> m_finished{ false };
    bool m_startedByQueue{ false };  // guarded by the queue's mutex
    // An operation runs once, so it stands in one queue once: a second add is ignored.
    std::atomic<bool> m_queued{ false };
    std::mutex m_mutex;
    std::function<void()> m_completion;
    std::function<void()> m_queueCallback;
};

class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}
    void main() override { m_block(); }

private:
    std::function<void()> m_block;
};

class OperationQueue {
public:
    explicit OperationQueue(std::string name = {}) : m_state(std::make_shared<State>()) {
        m_state->name = std::move(name);
    }
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return m_state->name; }

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    // Queues the operation; one already finished or already given to a queue is left as it is.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> block);

    // Queued and running operations, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    int operationCount() const;

    // A suspended queue starts nothing new; running operations go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

    // Called, on whichever thread changed it, every time the set of operations changes.
    void setOperationsChangedHandler(std::function<void()> handler);

private:
    struct State {
        std::string name;
        mutable std::mutex mutex;
        std::condition_variable idle;
        std::vector<std::shared_ptr<Operation>> operations;
        int maxConcurrent{ -1 };
        int running{ 0 };
        bool suspended{ false };
        std::function<void()> changed;
    };
    static void startReady(const std::shared_ptr<State>& state);
    static void notifyChanged(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

}  // namespace platform
