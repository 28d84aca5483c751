// A process that exits with work in flight, each in a process of its own (the process ends its threads
// once): exit waits for work under way, drops work not begun, stops threads that wait for ever, and the
// statics they read are still there. Under AddressSanitizer a read of a destroyed static is reported on
// the child's standard error, which the cases look at too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Waits, on the calling thread, until the flag is set; a child that never sees it ends with status 9.
void waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 10000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!flag) _exit(9);
}

// Reads the sandbox's paths the way an upload or a store set-up does, for a while.
void readPathsFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    std::size_t length = 0;
    while (std::chrono::steady_clock::now() < until) length += Sandbox::root().size();
    if (length == 0) std::fputs("no root\n", stderr);
}

auto noSanitizerReport() { return Not(HasSubstr("Sanitizer")); }

class BackgroundThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(BackgroundThreadsTest, ExitWaitsForRunningWorkAndDropsQueuedWork) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{ false };
            static DispatchQueue* queue = new DispatchQueue("exit test");
            queue->async([] {
                // A root long enough to live on the heap, made after the pool: its destruction at exit
                // would come before that of anything made earlier.
                Sandbox::setRoot(std::string(::testing::TempDir()) +
                                 "/a sandbox root longer than a short string");
                started = true;
                readPathsFor(std::chrono::milliseconds(300));
                std::fputs("running work finished\n", stderr);
            });
            queue->async([] { std::fputs("queued work ran\n", stderr); });
            waitFor(started);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("running work finished"), Not(HasSubstr("queued work ran")), noSanitizerReport()));
}

TEST_F(BackgroundThreadsTest, ExitStopsAThreadRunningItsLoopForEver) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{ false };
            auto thread = Thread::make([] {
                auto keepAlive = RunLoop::current().schedule(1e6, true, [] {});
                started = true;
                RunLoop::current().run();
                readPathsFor(std::chrono::milliseconds(50));
                std::fputs("loop ended\n", stderr);
            });
            thread->start();
            waitFor(started);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), AllOf(HasSubstr("loop ended"), noSanitizerReport()));
}

// Work under way at exit that hands a step to a thread's run loop (as page processing does to its GL
// thread) still has it served: loops are stopped only once the work has ended.
TEST_F(BackgroundThreadsTest, RunningWorkStillHasLoopThreadsServeIt) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{ false };
            static auto loop = Thread::make([] {
                auto keepAlive = RunLoop::current().schedule(1e6, true, [] {});
                RunLoop::current().run();
            });
            loop->start();
            DispatchQueue::global().async([] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                std::promise<void> served;
                loop->perform([&] { served.set_value(); });
                served.get_future().wait();
                std::fputs("served work finished\n", stderr);
            });
            waitFor(started);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("served work finished"), Not(HasSubstr("still at work")), noSanitizerReport()));
}

// Work under way at exit that waits for a step on the main thread (an upload asking for its store) has
// it run there while the process ends, rather than wait out the bound.
TEST_F(BackgroundThreadsTest, RunningWorkStillHasItsMainThreadStepsRun) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{ false };
            DispatchQueue::global().async([] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                bool onMain = false;
                DispatchQueue::main().sync([&] { onMain = Thread::isMainThread(); });
                if (onMain) std::fputs("main step ran\n", stderr);
            });
            waitFor(started);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("main step ran"), Not(HasSubstr("still at work")), noSanitizerReport()));
}

TEST_F(BackgroundThreadsTest, AThreadMayEndTheProcessItself) {
    EXPECT_EXIT(
        {
            DispatchQueue::global().async([] { std::exit(3); });
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(3), noSanitizerReport());
}

// Past its bound the end goes on without a thread that keeps working, and names it; nothing starts
// afterwards, and a synchronous block still runs rather than wait for a pool that has stopped.
TEST_F(BackgroundThreadsTest, EndingIsBoundedAndFinal) {
    EXPECT_EXIT(
        {
            static std::atomic<bool> started{ false };
            DispatchQueue::global().async([] {
                started = true;
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            });
            waitFor(started);
            BackgroundThreads::end(0.2);
            if (BackgroundThreads::start([] { std::fputs("started after the end\n", stderr); }))
                std::fputs("a start was accepted\n", stderr);
            auto thread = Thread::make([] {});
            thread->start();
            if (thread->isFinished()) std::fputs("thread counts as finished\n", stderr);
            bool serialRan = false;
            bool globalRan = false;
            DispatchQueue("after the end").sync([&] { serialRan = true; });
            DispatchQueue::global().sync([&] { globalRan = true; });
            if (serialRan && globalRan) std::fputs("sync blocks ran\n", stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("1 threads still at work at exit"), Not(HasSubstr("after the end")),
              Not(HasSubstr("accepted")), HasSubstr("thread counts as finished"),
              HasSubstr("sync blocks ran")));
}

// Only a thread with work counts as at work: a pool thread waiting for a block, or a thread whose run loop
// waits, leaves a caller spinning through virtual time nothing to give way to. Of a thread started some
// other way nothing is known.
TEST_F(BackgroundThreadsTest, ThreadsWaitingForWorkAreNotAtWork) {
    // Whether the condition held once within the time: a thread starting or ending elsewhere may make
    // it false again an instant later, as the answer only says who may be at work.
    auto waitUntil = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 20000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    std::atomic<bool> running{ false }, release{ false };
    auto holdUntilReleased = [&] {
        running = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running = false;
    };
    DispatchQueue::global().async(holdUntilReleased);
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    EXPECT_TRUE(BackgroundThreads::othersMayBeAtWork()) << "a pool block under way";
    release = true;
    auto thread = Thread::make([] { RunLoop::current().run(); });
    thread->start();
    EXPECT_TRUE(waitUntil([] { return !BackgroundThreads::othersMayBeAtWork(); }))
        << "an idle pool thread and an idle run loop";

    release = false;
    ASSERT_TRUE(thread->perform(holdUntilReleased));
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    EXPECT_TRUE(BackgroundThreads::othersMayBeAtWork()) << "a run loop's block under way";
    release = true;
    ASSERT_TRUE(waitUntil([] { return !BackgroundThreads::othersMayBeAtWork(); }));

    std::atomic<bool> done{ false };
    std::thread other([&] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(BackgroundThreads::othersMayBeAtWork()) << "a thread started elsewhere";
    done = true;
    other.join();
    thread->runLoop().stop();
}

}  // namespace
}  // namespace platform
