/*
 * Owns two background threads that share one main function, and guards the pointers to them with a
 * mutex. The constructor creates both, but they do no work until they are started. Each then runs
 * its run loop in slices, held open by a timer that renews itself. Stopping only drops the
 * manager's references, so a pointer handed out earlier remains usable.
 */
#include "core/ThreadManager.h"

#include <functional>

namespace folivan {
namespace {

constexpr double keepAliveSeconds = 60.0;

// Renews itself so the run loop always has a timer and never finishes for lack of work.
void updateThreadKeepAlive() {
    // A one-shot timer set again on the run loop it fired on, so the same function serves both
    // threads.
    platform::RunLoop::current().schedule(keepAliveSeconds, false, updateThreadKeepAlive);
}

}  // namespace

ThreadManager& ThreadManager::instance() {
    // Never deleted, so the threads can still reach it while the process exits.
    static auto* manager = new ThreadManager;
    return *manager;
}

ThreadManager::ThreadManager()
    : m_documentThread(makeThread("Document Update Thread")),
      m_commonThread(makeThread("Common Background Thread")) {}

std::shared_ptr<platform::Thread> ThreadManager::makeThread(const char* name) {
    auto thread = platform::Thread::make(updateThreadMain);
    thread->setName(name);
    return thread;
}

void ThreadManager::updateThreadMain() {
    // Has to come before the first slice: a run loop with nothing scheduled would finish at once,
    // and the thread would end with it.
    platform::RunLoop::current().schedule(keepAliveSeconds, false, updateThreadKeepAlive);
    // One-second slices, returning after each piece of work.
    for (;;) {
        // A slice that timed out or handled some work goes round again; the other two results end
        // the thread.
        auto result = platform::RunLoop::current().runFor(1.0, true);
        if (result == platform::RunLoop::RunResult::Finished ||
            result == platform::RunLoop::RunResult::Stopped)
            return;
    }
}

void ThreadManager::_start() {
    std::lock_guard guard(m_mutex);
    // Creates a thread only where none is held, which is the case after a stop.
    if (!m_documentThread) m_documentThread = makeThread("Document Update Thread");
    if (!m_commonThread) m_commonThread = makeThread("Common Background Thread");
    m_documentThread->start();
    m_commonThread->start();
}

void ThreadManager::_stop() {
    std::lock_guard guard(m_mutex);
    m_documentThread.reset();
    m_commonThread.reset();
}

std::shared_ptr<platform::Thread> ThreadManager::_documentThread() const {
    std::lock_guard guard(m_mutex);
    // The copy is made under the lock, so the caller's thread object survives a stop on another
    // thread.
    return m_documentThread;
}

std::shared_ptr<platform::Thread> ThreadManager::_commonThread() const {
    std::lock_guard guard(m_mutex);
    return m_commonThread;
}

}  // namespace folivan
