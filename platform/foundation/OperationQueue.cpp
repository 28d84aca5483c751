/*
 * Runs operations on the global dispatch queue, with the list, the running count and the limit
 * kept in one shared State under its mutex. Adding an operation lists it and calls startReady,
 * which claims free slots and dispatches; finish() then runs the operation's queue callback, which
 * takes it off the list, gives back its slot and calls startReady again. Blocks and handlers are
 * called with the mutexes released, so they may call back into the queue.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"

namespace platform {

void Operation::start() {
    // A cancelled operation skips main() but still finishes, so its completion block runs and its
    // slot is freed.
    if (isCancelled()) {
        finish();
        return;
    }
    setExecuting(true);
    main();
    if (!isAsynchronous()) finish();
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard guard(m_mutex);
    m_completion = std::move(block);
}

void Operation::finish() {
    // The exchange lets one caller through even when two threads finish at once, so the slot is
    // given back once.
    if (m_finished.exchange(true)) return;
    m_executing = false;
    std::function<void()> completion, queueCallback;
    {
        std::lock_guard guard(m_mutex);
        completion = std::move(m_completion);
        queueCallback = std::move(m_queueCallback);
    }
    // The completion block runs before the operation leaves its queue, so a thread waiting for the
    // queue to empty wakes after it.
    if (completion) completion();
    if (queueCallback) queueCallback();
}

OperationQueue::~OperationQueue() {
    // Queued operations still run; the shared state outlives the queue object until they finish.
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard guard(m_state->mutex);
        m_state->maxConcurrent = count;
    }
    // A raised limit takes effect at once; a lowered one leaves running operations alone.
    startReady(m_state);
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard guard(m_state->mutex);
    return m_state->maxConcurrent;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (operation->isFinished() || operation->m_queued.exchange(true)) return;
    // The state lists the operation and the operation holds the callback; strong references here
    // would close a cycle.
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<Operation> weakOperation = operation;
    // The way out of the queue is set before the operation is in it: a finishing operation's startReady on
    // another thread may start this one as soon as it is listed, and one that finished without it would
    // stay listed, and hold its slot, for ever.
    {
        std::lock_guard guard(operation->m_mutex);
        operation->m_queueCallback = [weakState, weakOperation] {
            auto state = weakState.lock();
            if (!state) return;
            {
                std::lock_guard guard(state->mutex);
                auto op = weakOperation.lock();
                auto it = std::find(state->operations.begin(), state->operations.end(), op);
                if (it != state->operations.end()) state->operations.erase(it);
                // An operation finished by hand before the queue started it never took a slot.
                if (op && op->m_startedByQueue) --state->running;
                state->idle.notify_all();
            }
            notifyChanged(state);
            startReady(state);
        };
    }
    {
        std::lock_guard guard(m_state->mutex);
        // One that its owner finished meanwhile has already passed its way out.
        if (operation->isFinished()) return;
        m_state->operations.push_back(operation);
    }
    notifyChanged(m_state);
    startReady(m_state);
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::startReady(const std::shared_ptr<State>& state) {
    std::vector<std::shared_ptr<Operation>> toStart;
    {
        std::lock_guard guard(state->mutex);
        if (state->suspended) return;
        for (const auto& op : state->operations) {
            // A negative limit means none, and 0 starts nothing. With a limit of 2, one running
            // and two waiting, the first is claimed and the loop stops at the second.
            if (state->maxConcurrent >= 0 && state->running >= state->maxConcurrent) break;
            if (op->m_startedByQueue || op->isFinished()) continue;
            // Claimed under the mutex, so two threads in startReady cannot both start it.
            op->m_startedByQueue = true;
            ++state->running;
            toStart.push_back(op);
        }
    }
    for (auto& op : toStart) {
        // The captured pointer keeps the operation alive while it runs.
        DispatchQueue::global().async([op] { op->start(); });
    }
}

void OperationQueue::notifyChanged(const std::shared_ptr<State>& state) {
    std::function<void()> handler;
    {
        std::lock_guard guard(state->mutex);
        // Called from a copy, so the handler may replace itself while it runs.
        handler = state->changed;
    }
    if (handler) handler();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard guard(m_state->mutex);
    return m_state->operations;
}

int OperationQueue::operationCount() const {
    std::lock_guard guard(m_state->mutex);
    return static_cast<int>(m_state->operations.size());
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard guard(m_state->mutex);
        m_state->suspended = suspended;
    }
    if (!suspended) startReady(m_state);
}

bool OperationQueue::isSuspended() const {
    std::lock_guard guard(m_state->mutex);
    return m_state->suspended;
}

void OperationQueue::cancelAllOperations() {
    // Cancelling removes nothing from the list: a waiting operation leaves only when it is started
    // and finishes, which a suspended queue puts off until it resumes.
    for (auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(m_state->mutex);
    // An operation must not call this on its own queue, as it would wait for itself.
    m_state->idle.wait(lock, [&] { return m_state->operations.empty(); });
}

void OperationQueue::setOperationsChangedHandler(std::function<void()> handler) {
    std::lock_guard guard(m_state->mutex);
    m_state->changed = std::move(handler);
}

}  // namespace platform
