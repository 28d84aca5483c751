#include "platform/foundation/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
namespace {

// Static initialisation runs on the process's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

// Binds a Thread object to the OS thread for its lifetime and runs the exit steps when the thread ends.
struct CurrentThreadHolder {
    std::shared_ptr<Thread> thread;
    ~CurrentThreadHolder() {
        if (thread && !thread->m_isMain) thread->willExit();
    }
};

thread_local CurrentThreadHolder currentHolder;

Thread::Thread(std::function<void()> entry, bool isMain)
    : m_entry(std::move(entry)), m_runLoop(new RunLoop(isMain)), m_isMain(isMain) {}

Thread::~Thread() = default;

std::shared_ptr<Thread> Thread::make(std::function<void()> entry) {
    return std::shared_ptr<Thread>(new Thread(std::move(entry), false));
}

std::shared_ptr<Thread> Thread::mainThread() {
    // Never destroyed: other threads may still perform onto it while the process exits.
    static auto* main = new std::shared_ptr<Thread>([] {
        std::shared_ptr<Thread> thread(new Thread({}, true));
        thread->m_state = State::Executing;
        thread->m_name = "main";
        return thread;
    }());
    return *main;
}

bool Thread::isMainThread() { return std::this_thread::get_id() == mainThreadId; }

std::shared_ptr<Thread> Thread::current() {
    if (!currentHolder.thread) {
        if (isMainThread()) {
            currentHolder.thread = mainThread();
        } else {
            currentHolder.thread.reset(new Thread({}, false));
            currentHolder.thread->m_state = State::Executing;
        }
        currentHolder.thread->m_tid = currentTid();
    }
    return currentHolder.thread;
}

void Thread::start() {
    State expected = State::Created;
    if (!m_state.compare_exchange_strong(expected, State::Executing)) return;
    std::weak_ptr<Thread> weak = weak_from_this();
    bool started = BackgroundThreads::start(
        [self = shared_from_this()] {
            currentHolder.thread = self;
            self->m_tid = currentTid();
            self->applyPriority();
            if (self->m_entry) self->m_entry();
            // The holder's destructor runs the exit steps when this OS thread ends.
        },
        // A loop run for ever returns when stopped; other entries end on their own.
        [weak] {
            if (auto thread = weak.lock()) thread->m_runLoop->stop();
        },
        BackgroundThreads::Stage::Service);
    if (!started) m_state = State::Finished;
}

void Thread::willExit() {
    NotificationCenter::defaultCenter().post(ThreadWillExitNotification, this);
    m_dictionary.clear();
    m_state = State::Finished;
}

std::string Thread::name() const {
    std::lock_guard guard(m_nameMutex);
    return m_name;
}

void Thread::setName(std::string name) {
    std::lock_guard guard(m_nameMutex);
    m_name = std::move(name);
}

std::string Thread::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<Thread: " + std::string(address) + ">{name = " + name() + "}";
}

void Thread::setPriority(double priority) {
    m_priority = std::clamp(priority, 0.0, 1.0);
    if (currentHolder.thread.get() == this) applyPriority();
}

void Thread::setThreadPriority(double priority) { current()->setPriority(priority); }

void Thread::applyPriority() {
    // Unprivileged processes can only lower a thread's priority, so only the lower half maps to nice values.
    int nice = m_priority < 0.5 ? static_cast<int>(std::lround((0.5 - m_priority) * 2 * 19)) : 0;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(currentTid()), nice);
}

bool Thread::perform(std::function<void()> block) {
    if (isFinished()) return false;
    // A thread made here to serve work may not have reached its loop yet; a pool thread that has never
    // run its loop never will.
    if (!m_isMain && !m_entry && !m_runLoop->hasRun()) return false;
    m_runLoop->perform(std::move(block));
    return true;
}

}  // namespace platform
