/*
 * Checks that an operation queue keeps to its width, runs each operation at most once and lets go
 * of it when it finishes or is cancelled. Most tests suspend the queue or hold a slot to fix a
 * state, look at the counts, then release it and wait for the queue to empty. That wait also
 * protects the blocks, which refer to the test's local variables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;

namespace {

// The parameter is the number of operations allowed to run at once.
class OperationQueueWidth : public ::testing::TestWithParam<int> {};

TEST_P(OperationQueueWidth, NeverRunsMoreThanItsWidth) {
    const int width = GetParam();
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(width);
    std::atomic<int> running{ 0 }, maxRunning{ 0 }, done{ 0 };
    for (int i = 0; i < 24; ++i) {
        queue.addOperation([&] {
            int now = ++running;
            // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
            // once this count is stored or another thread has stored one at least as high.
            int seen = maxRunning;
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            // Holding the slot for a moment makes the operations overlap, so that a queue running
            // too many would show it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            ++done;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 24);
    // Only the upper limit is checked, as how many really overlap depends on the scheduler.
    EXPECT_LE(maxRunning, width);
    EXPECT_EQ(queue.operationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, OperationQueueWidth, ::testing::Values(1, 2, 4));

TEST(OperationQueueTest, CancelledOperationFinishesWithoutRunning) {
    OperationQueue queue;
    queue.setSuspended(true);
    bool ran = false;
    auto operation = std::make_shared<BlockOperation>([&] { ran = true; });
    queue.addOperation(operation);
    EXPECT_EQ(queue.operationCount(), 1);
    // Cancelling while suspended is certain to come before the start. The queue still has to
    // finish the operation, or the wait below would never return.
    operation->cancel();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(operation->isFinished());
}

TEST(OperationQueueTest, AnOperationAddedTwiceRunsOnceAndLeavesTheQueueEmpty) {
    OperationQueue queue, other;
    queue.setSuspended(true);
    std::atomic<int> ran{ 0 };
    auto operation = std::make_shared<BlockOperation>([&] { ++ran; });
    queue.addOperation(operation);
    queue.addOperation(operation);
    // The other queue is not suspended, so it could run the operation at once if it accepted one
    // that already belongs to a queue.
    other.addOperation(operation);
    EXPECT_EQ(queue.operationCount(), 1);
    EXPECT_EQ(other.operationCount(), 0);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.operationCount(), 0);
}

// Operations added from several threads while earlier ones finish: a finishing operation starts the next
// ones at once, and each that has run leaves the queue, however its start falls against its addition.
// The rounds give that moment many chances to fall wrong.
TEST(OperationQueueTest, OperationsAddedWhileOthersFinishAllLeaveTheQueue) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    // Each round adds 4 * 5000 = 20000 operations, 160000 over all eight.
    constexpr int rounds = 8, adders = 4, each = 5000;
    std::atomic<int> ran{ 0 };
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < adders; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < each; ++i) queue.addOperation([&] { ++ran; });
            });
        for (auto& thread : threads) thread.join();
        // Waits while operations still leave; one that ran and stayed would hold the count above zero.
        int before = -1;
        auto lastChange = std::chrono::steady_clock::now();
        // The ten seconds count from the last change and not from the start, so a slow machine
        // passes as long as operations keep leaving. A plain wait for the queue could hang for
        // good on one that stayed.
        while (queue.operationCount() > 0 &&
               std::chrono::steady_clock::now() - lastChange < std::chrono::seconds(10)) {
            if (int now = queue.operationCount(); now != before) {
                before = now;
                lastChange = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(queue.operationCount(), 0) << "round " << round << ": " << ran << " ran";
        // The counter is never reset between rounds, so the third round expects 60000.
        EXPECT_EQ(ran, round * adders * each);
    }
}

TEST(OperationQueueTest, SuspendedQueueStartsNothingUntilResumed) {
    OperationQueue queue;
    queue.setSuspended(true);
    std::atomic<int> ran{ 0 };
    for (int i = 0; i < 3; ++i) queue.addOperation([&] { ++ran; });
    // Gives a queue that ignored its suspension time to start something.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.operationCount(), 3);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 3);
}

// Holds its slot after start() returns, until finish() is called from elsewhere.
class AsynchronousOperation : public Operation {
public:
    // Tells the queue that the return of main does not end the operation.
    bool isAsynchronous() const override { return true; }
    void main() override { started = true; }
    // Set on the thread that runs the operation and polled by the test, hence atomic.
    std::atomic<bool> started{ false };
};

TEST(OperationQueueTest, AsynchronousOperationHoldsItsSlotUntilFinished) {
    OperationQueue queue;
    // With a single slot, the second operation can run only after the first has given its slot up.
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<AsynchronousOperation>();
    std::atomic<bool> secondRan{ false };
    queue.addOperation(first);
    queue.addOperation([&] { secondRan = true; });
    while (!first->started) std::this_thread::yield();
    // By now main has most likely returned, so what keeps the second operation back is the missing
    // finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(first->isExecuting());
    first->finish();
    first->finish();  // a second finish changes nothing
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(secondRan);
}

TEST(OperationQueueTest, ReportsEveryChangeOfItsOperations) {
    OperationQueue queue;
    std::atomic<int> changes{ 0 };
    queue.setOperationsChangedHandler([&] { ++changes; });
    queue.addOperation([] {});
    queue.addOperation([] {});
    // The queue can be empty before the last reports have been counted, so the main loop is run
    // afterwards until all four are in or the time is up.
    queue.waitUntilAllOperationsAreFinished();
    // Two additions and two completions.
    platform::RunLoop::main().runUntil([&] { return changes == 4; }, 2);
    EXPECT_EQ(changes, 4);
}

}  // namespace
