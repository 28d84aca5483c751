#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <vector>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/LockTracker.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

// Worker threads shared by every global and serial queue. A block never waits for a free thread: when
// none is idle a new one starts, and idle threads end after a while.
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;
        return *pool;
    }

    void submit(std::function<void()> block, double priority) {
        std::unique_lock lock(m_mutex);
        if (m_ending) return;
        m_work.push_back({ std::move(block), priority });
        // An idle thread takes one block: blocks queued faster than idle threads wake need threads of
        // their own, or a block that waits for another would wait behind it.
        if (m_idle >= static_cast<int>(m_work.size())) {
            m_condition.notify_one();
            return;
        }
        ++m_threads;
        if (!BackgroundThreads::start([this] { workerMain(); }, [this] { end(); })) --m_threads;
    }

    // Work not yet begun is dropped, and each thread ends when its block returns.
    void end() {
        std::deque<Item> dropped;
        {
            std::lock_guard guard(m_mutex);
            m_ending = true;
            dropped.swap(m_work);
        }
        m_condition.notify_all();
        // What the blocks hold is let go of outside the lock: a destructor may queue work.
    }

    bool isEnding() {
        std::lock_guard guard(m_mutex);
        return m_ending;
    }

private:
    struct Item {
        std::function<void()> block;
        double priority;
    };

    void workerMain() {
        Thread::current()->setName("worker");
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_work.empty()) {
                ++m_idle;
                bool woke = [&] {
                    BackgroundThreads::IdleWait idle;
                    return m_condition.wait_for(lock, std::chrono::seconds(10),
                                                [this] { return !m_work.empty() || m_ending; });
                }();
                --m_idle;
                if (!woke || m_ending) {
                    --m_threads;
                    return;
                }
            }
            Item item = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            Thread::setThreadPriority(item.priority);
            item.block();
            item.block = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<Item> m_work;
    int m_idle{ 0 };
    int m_threads{ 0 };
    bool m_ending{ false };
};

// Hops to the main queue that other threads wait for. While the process ends the main thread no longer
// turns its loop, but it still serves these, so that work under way that waits for one can finish.
// Whoever claims a hop first runs it.
struct MainHop {
    const std::function<void()>* block;
    std::atomic<bool> claimed{ false };
    std::promise<void> done;

    void runUnlessClaimed() {
        if (claimed.exchange(true)) return;
        (*block)();
        done.set_value();
    }
};

struct WaitingHops {
    std::mutex mutex;
    std::vector<std::shared_ptr<MainHop>> hops;

    static WaitingHops& shared() {
        static auto* waiting = [] {
            BackgroundThreads::setServiceWhileEnding([] {
                if (Thread::isMainThread()) WaitingHops::shared().serve();
            });
            return new WaitingHops;
        }();
        return *waiting;
    }

    void serve() {
        std::vector<std::shared_ptr<MainHop>> now;
        {
            std::lock_guard guard(mutex);
            now = hops;
        }
        for (auto& hop : now) hop->runUnlessClaimed();
    }
};

double threadPriority(DispatchQueue::Priority priority) {
    switch (priority) {
        case DispatchQueue::Priority::High:
            return 0.75;
        case DispatchQueue::Priority::Default:
            return 0.5;
        case DispatchQueue::Priority::Low:
            return 0.25;
        case DispatchQueue::Priority::Background:
            return 0.0;
    }
    return 0.5;
}

// The thread whose run loop holds the timers of delayed blocks for queues other than the main one.
std::shared_ptr<Thread> timerThread() {
    static auto* thread = new std::shared_ptr<Thread>([] {
        auto t = Thread::make([] {
            auto keepAlive = RunLoop::current().schedule(1e9, true, [] {});
            RunLoop::current().run();
        });
        t->setName("dispatch timers");
        t->start();
        return t;
    }());
    return *thread;
}

}  // namespace

struct DispatchQueue::SerialState {
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;
    bool draining{ false };
};

// One drain at a time runs a serial queue's blocks on a pool thread, so they never overlap.
void DispatchQueue::enqueueSerial(const std::shared_ptr<SerialState>& state, double priority,
                                  std::function<void()> block) {
    {
        std::lock_guard guard(state->mutex);
        state->blocks.push_back(std::move(block));
        if (state->draining) return;
        state->draining = true;
    }
    WorkerPool::shared().submit(
        [state] {
            std::unique_lock lock(state->mutex);
            // A queue's later blocks are work not yet begun: dropped when the process ends.
            while (!state->blocks.empty() && !WorkerPool::shared().isEnding()) {
                auto next = std::move(state->blocks.front());
                state->blocks.pop_front();
                lock.unlock();
                next();
                lock.lock();
            }
            state->draining = false;
        },
        priority);
}

DispatchQueue::DispatchQueue(Kind kind, std::string label, Priority priority)
    : m_kind(kind), m_label(std::move(label)), m_priority(priority) {
    if (kind == Kind::Serial) m_serial = std::make_shared<SerialState>();
}

DispatchQueue::DispatchQueue(std::string label)
    : DispatchQueue(Kind::Serial, std::move(label), Priority::Default) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueue& DispatchQueue::main() {
    static auto* queue = new DispatchQueue(Kind::Main, "main", Priority::High);
    return *queue;
}

DispatchQueue& DispatchQueue::global(Priority priority) {
    static DispatchQueue* queues[] = {
        new DispatchQueue(Kind::Global, "global.high", Priority::High),
        new DispatchQueue(Kind::Global, "global.default", Priority::Default),
        new DispatchQueue(Kind::Global, "global.low", Priority::Low),
        new DispatchQueue(Kind::Global, "global.background", Priority::Background),
    };
    return *queues[static_cast<int>(priority)];
}

void DispatchQueue::async(std::function<void()> block) {
    switch (m_kind) {
        case Kind::Main:
            RunLoop::main().perform(std::move(block));
            return;
        case Kind::Global:
            WorkerPool::shared().submit(std::move(block), threadPriority(m_priority));
            return;
        case Kind::Serial:
            enqueueSerial(m_serial, threadPriority(m_priority), std::move(block));
            return;
    }
}

void DispatchQueue::sync(const std::function<void()>& block) {
    if (m_kind == Kind::Main && Thread::isMainThread()) {
        block();
        return;
    }
    if (m_kind == Kind::Main) {
        LockTracker::noteMainQueueSync();
        auto hop = std::make_shared<MainHop>();
        hop->block = &block;
        auto& waiting = WaitingHops::shared();
        {
            std::lock_guard guard(waiting.mutex);
            waiting.hops.push_back(hop);
        }
        async([hop] { hop->runUnlessClaimed(); });
        hop->done.get_future().wait();
        std::lock_guard guard(waiting.mutex);
        std::erase(waiting.hops, hop);
        return;
    }
    // Once the process ends, the pool drops work not yet begun: the caller then runs the block itself
    // rather than wait for ever. Whoever claims the block first runs it.
    struct Call {
        std::atomic<bool> claimed{ false };
        std::promise<void> done;
    };
    auto call = std::make_shared<Call>();
    async([call, &block] {
        if (call->claimed.exchange(true)) return;
        block();
        call->done.set_value();
    });
    auto finished = call->done.get_future();
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (WorkerPool::shared().isEnding() && !call->claimed.exchange(true)) {
            block();
            return;
        }
    }
}

void DispatchQueue::after(double delay, std::function<void()> block) {
    if (m_kind == Kind::Main) {
        RunLoop::main().schedule(delay, false, std::move(block));
        return;
    }
    if (m_kind == Kind::Serial) {
        timerThread()->runLoop().schedule(
            delay, false,
            [state = m_serial, p = threadPriority(m_priority), block = std::move(block)]() mutable {
                enqueueSerial(state, p, std::move(block));
            });
        return;
    }
    timerThread()->runLoop().schedule(
        delay, false, [this, block = std::move(block)]() mutable { async(std::move(block)); });
}

}  // namespace platform
