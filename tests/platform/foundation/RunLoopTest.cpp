#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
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
    EXPECT_EQ(order, (std::vector<int>{ 0, 1, 2, 3, 4 }));
}

TEST_F(RunLoopTest, SyncHopToMainFromWorkerCompletesWhileMainRunsItsLoop) {
    std::atomic<bool> ranOnMain{ false }, workerDone{ false };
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
    EXPECT_EQ(fired, (std::vector<double>{ 0.01, 0.03, 0.05 }));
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
    std::atomic<int> finished{ 0 }, stopped{ 0 };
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

namespace {

TEST_F(RunLoopTest, DescriptorSourcesCallBackOnTheLoopUntilRemoved) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<char> seen;
    RunLoop::SourceId id = 0;
    id = RunLoop::main().addSource(fds[0], POLLIN, [&](short revents) {
        ASSERT_TRUE(revents & POLLIN);
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        seen.push_back(c);
        // Removing a source from its own callback is allowed.
        if (c == 'b') RunLoop::main().removeSource(id);
    });
    auto writer = Thread::make([&] {
        for (char c : { 'a', 'b', 'c' }) ASSERT_EQ(write(fds[1], &c, 1), 1);
    });
    writer->start();
    RunLoop::main().runUntil([&] { return seen.size() == 2 && writer->isFinished(); }, 5);
    RunLoop::main().runFor(0.05);
    EXPECT_EQ(seen, (std::vector<char>{ 'a', 'b' }));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, AnIoHoldLetsARealAnswerBeatAVirtualTimeOut) {
    Clock::useVirtualTime();
    for (bool held : { true, false }) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::string first;
        RunLoop::SourceId id = RunLoop::main().addSource(fds[0], POLLIN, [&](short) {
            char c;
            if (read(fds[0], &c, 1) == 1 && first.empty()) first = "answer";
        });
        auto timeout = RunLoop::main().schedule(10, false, [&] {
            if (first.empty()) first = "timeout";
        });
        std::optional<RunLoop::IoHold> hold;
        if (held) hold.emplace();
        // Held, the peer answers after a short real delay. Unheld, virtual time reaches the time-out without
        // waiting for real; the peer answers after that, or after twenty real seconds to a loop that waited.
        std::atomic<bool> decided{ false };
        auto peer = Thread::make([&] {
            if (held) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } else {
                for (int waited = 0; waited < 20000 && !decided; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            char c = 'x';
            [[maybe_unused]] ssize_t written = write(fds[1], &c, 1);
        });
        peer->start();
        RunLoop::main().runUntil([&] { return !first.empty(); }, 60);
        decided = true;
        EXPECT_EQ(first, held ? "answer" : "timeout");
        hold.reset();
        // In real time: a virtual wait would end before the late peer has written, and its byte would
        // land in whatever pipe takes these descriptors next.
        while (!peer->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timeout->invalidate();
        RunLoop::main().removeSource(id);
        close(fds[0]);
        close(fds[1]);
    }
}

}  // namespace

namespace {

// Stops the main loop after seconds unless no longer needed by then; says whether it had to.
class Rescuer {
public:
    explicit Rescuer(double seconds)
        : m_thread(Thread::make([this, seconds] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
              while (!m_cancelled && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (m_cancelled) return;
              m_rescued = true;
              DispatchQueue::main().async([] { RunLoop::main().stop(); });
          })) {
        m_thread->start();
    }
    ~Rescuer() {
        m_cancelled = true;
        RunLoop::main().runUntil([this] { return m_thread->isFinished(); }, 30);
        RunLoop::main().runFor(0.01);
    }
    bool rescued() const { return m_rescued; }

private:
    std::atomic<bool> m_cancelled{ false }, m_rescued{ false };
    std::shared_ptr<Thread> m_thread;
};

// In real time, as a loaded machine runs it: the thread loses the processor between firing the due timers
// and working out how long to wait, and a timer falls due meanwhile. Nothing else would wake the loop but
// a rescue seconds later. Then input comes while the loop waits for a timer far off.
TEST_F(RunLoopTest, ATimerThatFallsDueJustBeforeTheWaitIsServedAtOnceAndSoIsInput) {
    bool fired = false;
    {
        auto timer = RunLoop::main().schedule(0.05, false, [&] {
            fired = true;
            RunLoop::main().stop();
        });
        const double due = timer->fireTime();
        // The wake-up that scheduling sent is taken first: it would end the wait by chance.
        RunLoop::main().runFor(0.001);
        auto observer = RunLoop::main().addWaitObserver([&] {
            while (Clock::now() < due + 0.01) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        Rescuer rescuer(5);
        // One long slice, as the program's loop runs.
        RunLoop::main().runFor(30);
        RunLoop::main().removeWaitObserver(observer);
        EXPECT_TRUE(fired && !rescuer.rescued()) << "the timer waited for the next wake-up";
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool typed = false;
    auto far = RunLoop::main().schedule(600, false, [] {});
    RunLoop::SourceId input = RunLoop::main().addSource(fds[0], POLLIN, [&](short) {
        char c;
        typed = read(fds[0], &c, 1) == 1;
    });
    {
        Rescuer rescuer(5);
        auto typist = Thread::make([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            char c = 'k';
            [[maybe_unused]] ssize_t written = write(fds[1], &c, 1);
        });
        typist->start();
        RunLoop::main().runUntil([&] { return typed || rescuer.rescued(); }, 30);
        EXPECT_TRUE(typed && !rescuer.rescued()) << "the input waited for the next wake-up";
        RunLoop::main().runUntil([&] { return typist->isFinished(); }, 30);
    }
    far->invalidate();
    RunLoop::main().removeSource(input);
    close(fds[0]);
    close(fds[1]);
}

// A repeating timer whose block takes longer than its interval is always due again: it fires once a turn,
// and the queue and the descriptors get theirs in between.
TEST_F(RunLoopTest, ATimerAlwaysDueStarvesNeitherTheQueueNorTheDescriptors) {
    // Nothing left queued by earlier work stands before the block counted here.
    RunLoop::main().runFor(0.01);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char c = 'x';
    ASSERT_EQ(write(fds[1], &c, 1), 1);
    int fired = 0, firedAtBlock = -1, firedAtInput = -1;
    std::shared_ptr<platform::Timer> timer;
    timer = RunLoop::main().schedule(0.001, true, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // A bound, so that a loop that starves the rest still ends the test.
        if (++fired == 300) timer->invalidate();
    });
    // Queued while the timer is due already.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    DispatchQueue::main().async([&] { firedAtBlock = fired; });
    RunLoop::SourceId input = RunLoop::main().addSource(fds[0], POLLIN, [&](short) {
        char got;
        if (read(fds[0], &got, 1) == 1) firedAtInput = fired;
    });
    RunLoop::main().runUntil([&] { return firedAtBlock >= 0 && firedAtInput >= 0; }, 30);
    timer->invalidate();
    EXPECT_LE(firedAtBlock, 2);
    EXPECT_LE(firedAtInput, 2);
    RunLoop::main().removeSource(input);
    close(fds[0]);
    close(fds[1]);
}

// The same timer with a queue that other threads fill faster than it fires (a camera's frames, each
// with a note to the main thread, beside a window redrawn on every turn): the queue gets as much time as
// the timer, so a block queued behind a hundred quick ones is not kept waiting a firing for each.
TEST_F(RunLoopTest, ATimerAlwaysDueLeavesNoBacklogOfBlocks) {
    RunLoop::main().runFor(0.01);
    int fired = 0, firedAtLast = -1;
    std::shared_ptr<platform::Timer> timer;
    timer = RunLoop::main().schedule(0.001, true, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (++fired == 300) timer->invalidate();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    constexpr int blocks = 100;
    int ran = 0;
    for (int i = 0; i < blocks; ++i) DispatchQueue::main().async([&] { ++ran; });
    DispatchQueue::main().async([&] {
        firedAtLast = fired;
        RunLoop::main().stop();
    });
    RunLoop::main().runFor(30);
    timer->invalidate();
    EXPECT_EQ(ran, blocks);
    EXPECT_GE(firedAtLast, 0) << "the last block never ran";
    EXPECT_LE(firedAtLast, 2);
}

// Waits as long as a timer far off or a slice without end end when work is given to the loop.
TEST_F(RunLoopTest, TheLongestWaitsEndWhenWorkArrives) {
    for (double seconds : { 1e9, std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(seconds);
        auto far = RunLoop::main().schedule(seconds, false, [] {});
        std::atomic<bool> done{ false };
        auto worker = Thread::make([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            DispatchQueue::main().async([&] { done = true; });
        });
        worker->start();
        const double start = Clock::realNow();
        EXPECT_EQ(RunLoop::main().runFor(seconds, true), RunLoop::RunResult::HandledSource);
        EXPECT_TRUE(done);
        EXPECT_LT(Clock::realNow() - start, 30);
        far->invalidate();
        while (!worker->isFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace
