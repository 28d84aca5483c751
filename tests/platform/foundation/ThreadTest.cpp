/*
 * Checks that blocks handed to a thread's run loop or to a serial queue run one at a time in the
 * order sent, that a thread which can't run them refuses them, and what happens as a thread ends.
 * Blocks record what they see in locals captured by reference, guarded by a mutex or atomics. The
 * test then waits, by turning the main run loop or by a sync on the queue, before it reads them.
 */
#include "platform/foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

using platform::DispatchQueue;
using platform::RunLoop;
using platform::Thread;

namespace {

std::shared_ptr<Thread> startLoopThread(const char* name) {
    auto thread = Thread::make([] {
        // A far-off timer, held while run() lasts, gives the loop something to wait for when no
        // blocks are queued.
        auto keepAlive = RunLoop::current().schedule(1e6, false, [] {});
        RunLoop::current().run();
    });
    thread->setName(name);
    thread->start();
    return thread;
}

TEST(ThreadTest, PerformedBlocksRunOnTheThreadOneAtATimeInSendOrder) {
    auto thread = startLoopThread("worker under test");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running { 0 }, maxRunning { 0 };
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(thread->perform([&, i] {
            // Blocks that overlapped would count 2 here, and maxRunning would keep it.
            int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            EXPECT_EQ(Thread::current()->name(), "worker under test");
            // The guard is held to the end of the block, after the decrement, so a waiter that
            // sees 50 entries knows that the last block is done with the counters.
            std::lock_guard guard(mutex);
            order.push_back(i);
            --running;
        }));
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        std::lock_guard guard(mutex);
        return order.size() == 50;
    }, 5));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(maxRunning, 1);
    // Lets run() return, which ends the thread's function.
    thread->perform([] { RunLoop::current().stop(); });
}

TEST(ThreadTest, PerformOntoAThreadThatNeverRunsItsLoopIsRefused) {
    std::shared_ptr<Thread> poolThread;
    std::atomic<bool> captured { false };
    DispatchQueue::global().async([&] {
        poolThread = Thread::current();
        captured = true;
    });
    // The flag is set after poolThread, so seeing it true makes the pointer safe to read from this
    // thread.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return captured.load(); }, 5));
    EXPECT_FALSE(poolThread->perform([] {}));
    EXPECT_TRUE(Thread::mainThread()->perform([] {}));
}

TEST(ThreadTest, EndingThreadPostsWillExitOnItselfAndEmptiesItsDictionary) {
    struct Tracked {
        explicit Tracked(std::atomic<bool>* flag) : destroyed(flag) {}
        ~Tracked() { *destroyed = true; }
        std::atomic<bool>* destroyed;
    };
    std::atomic<bool> destroyed { false }, noticeOnThread { false };
    std::atomic<const void*> exiting { nullptr };
    auto thread = Thread::make([&] {
        // The dictionary holds the only reference, so destroyed turns true when the entry is
        // dropped.
        Thread::current()->dictionary()["tracked"] = std::make_shared<Tracked>(&destroyed);
    });
    // Serves only as a key, the same one for adding and removing the observer.
    const void* observer = &destroyed;
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, platform::ThreadWillExitNotification, thread.get(), [&](const platform::Notification& n) {
            exiting = n.object;
            // True only if the notice comes on the ending thread itself and before its dictionary
            // is emptied.
            noticeOnThread = Thread::current().get() == n.object && !destroyed;
        });
    thread->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return thread->isFinished(); }, 5));
    platform::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(exiting.load(), thread.get());
    EXPECT_TRUE(noticeOnThread);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(thread->perform([] {}));
}

TEST(ThreadTest, SerialQueueRunsBlocksInOrderNeverTwoAtOnce) {
    DispatchQueue queue("serial under test");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running { 0 }, maxRunning { 0 };
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            std::lock_guard guard(mutex);
            order.push_back(i);
            --running;
        });
    }
    // Queued behind the 100 blocks, so its return means they have all run, and order can be read
    // without the mutex.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(maxRunning, 1);
}

}  // namespace
