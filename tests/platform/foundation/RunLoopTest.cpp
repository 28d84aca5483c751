#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"

using platform::Clock;
using platform::DispatchQueue;
using platform::RunLoop;
using platform::Thread;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::useRealTime(); }
};

TEST_F(RunLoopTest, MainQueueBlocksQueuedBeforeTheLoopRunsRunAfterwardsInOrder) {
    std::vector<int> order;
    // As launch does: queue work, then return to the loop.
    for (int i = 0; i < 5; ++i) DispatchQueue::main().async([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 5; }, 5));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(RunLoopTest, SyncHopToMainFromWorkerCompletesWhileMainRunsItsLoop) {
    std::atomic<bool> ranOnMain { false }, workerDone { false };
    DispatchQueue::global().async([&] {
        DispatchQueue::main().sync([&] { ranOnMain = Thread::isMainThread(); });
        workerDone = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return workerDone.load(); }, 5));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(RunLoopTest, SyncOnMainFromMainRunsInline) {
    bool ran = false;
    DispatchQueue::main().sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, DelayedPerformsFireOnceEachAndNoEarlierThanAsked) {
    const double start = Clock::now();
    std::vector<double> fired;
    for (double delay : { 0.05, 0.01, 0.03 }) {
        DispatchQueue::main().after(delay, [&fired, start, delay] {
            EXPECT_GE(Clock::now() - start, delay);
            fired.push_back(delay);
        });
    }
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fired, (std::vector<double> { 0.01, 0.03, 0.05 }));
}

TEST_F(RunLoopTest, VirtualTimeJumpsStraightToTheNextTimer) {
    Clock::useVirtualTime();
    const double start = Clock::now();
    bool fired = false;
    DispatchQueue::main().after(3600, [&] { fired = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 7200));
    EXPECT_GE(Clock::now() - start, 3600);
}

TEST_F(RunLoopTest, InvalidatedTimerNeverFires) {
    bool fired = false;
    auto timer = RunLoop::main().schedule(0.01, false, [&] { fired = true; });
    timer->invalidate();
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(fired);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerFiresUntilInvalidated) {
    int count = 0;
    std::shared_ptr<platform::Timer> timer;
    timer = RunLoop::main().schedule(0.005, true, [&] {
        if (++count == 3) timer->invalidate();
    });
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(count, 3);
}

TEST_F(RunLoopTest, LoopWithNothingLeftFinishesAndStopEndsASlice) {
    std::atomic<int> finished { 0 }, stopped { 0 };
    auto thread = Thread::make([&] {
        if (RunLoop::current().runFor(1.0) == RunLoop::RunResult::Finished) ++finished;
        RunLoop::current().schedule(100, false, [] {});
        RunLoop::current().perform([] { RunLoop::current().stop(); });
        if (RunLoop::current().runFor(10.0) == RunLoop::RunResult::Stopped) ++stopped;
    });
    thread->start();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return thread->isFinished(); }, 5));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(stopped, 1);
}

}  // namespace
