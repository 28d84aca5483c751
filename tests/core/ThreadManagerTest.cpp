/*
 * Checks ordering and lifetime of the shared worker threads: blocks sent to the document thread
 * run there singly and in send order, and stopping the manager does not end a thread the caller
 * still holds. Both tests call start() first, because after stop() the accessors yield null. Work
 * goes over with perform(), and the main run loop is then turned with a deadline until the blocks
 * have reported through atomics or a guarded vector.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "core/ThreadManager.h"
#include "platform/foundation/RunLoop.h"

using folivan::ThreadManager;
using platform::RunLoop;
using platform::Thread;

namespace {

TEST(ThreadManagerTest, DocumentThreadRunsWorkInSendOrderOneAtATime) {
    ThreadManager::start();
    auto thread = ThreadManager::documentThread();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->name(), "Document Update Thread");
    EXPECT_EQ(ThreadManager::commonThread()->name(), "Common Background Thread");

    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{ 0 }, maxRunning{ 0 };
    std::atomic<bool> allOnThread{ true };
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(thread->perform([&, i] {
            // Two overlapping blocks would both have counted themselves in and leave a maximum of
            // 2.
            maxRunning = std::max(maxRunning.load(), ++running);
            if (Thread::current() != ThreadManager::documentThread()) allOnThread = false;
            // The guard lasts to the end of the block, so whoever sees 20 entries also knows the
            // last --running is done.
            std::lock_guard guard(mutex);
            order.push_back(i);
            --running;
        }));
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            std::lock_guard guard(mutex);
            return order.size() == 20;
        },
        5));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(maxRunning, 1);
    EXPECT_TRUE(allOnThread);
}

TEST(ThreadManagerTest, StopDropsTheReferencesWhileTheThreadsKeepRunning) {
    ThreadManager::start();
    auto thread = ThreadManager::documentThread();
    ThreadManager::stop();
    EXPECT_FALSE(ThreadManager::documentThread());
    EXPECT_FALSE(ThreadManager::commonThread());

    std::atomic<bool> ran{ false };
    ASSERT_TRUE(thread->perform([&] { ran = true; }));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, 5));
    EXPECT_TRUE(thread->isExecuting());

    ThreadManager::start();
    // The local still holds the old thread, so the new one cannot share its address.
    EXPECT_NE(ThreadManager::documentThread(), thread);
}

}  // namespace
