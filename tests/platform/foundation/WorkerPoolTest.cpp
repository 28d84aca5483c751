#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LockTracker.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace platform;

// Blocks that each wait for all the others to start only finish when each has a thread of its own.
TEST(WorkerPoolTest, BlocksQueuedAtOnceEachGetAThread) {
    // Leaves idle threads in the pool, as earlier work does.
    std::atomic<int> warm{ 0 };
    for (int i = 0; i < 2; ++i) DispatchQueue::global().async([&] { ++warm; });
    while (warm < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
        int met = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    const int blocks = 6;
    for (int i = 0; i < blocks; ++i) {
        DispatchQueue::global().async([meeting] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->count;
            meeting->arrived.notify_all();
            if (meeting->arrived.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return meeting->count == blocks; }))
                ++meeting->met;
            // The test waits on the same condition for every block to have met: without a word it sleeps
            // out its whole time-out.
            meeting->arrived.notify_all();
        });
    }
    std::unique_lock lock(meeting->mutex);
    EXPECT_TRUE(
        meeting->arrived.wait_for(lock, std::chrono::seconds(20), [&] { return meeting->met == blocks; }));
}

TEST(LockTrackerTest, RecordsMainQueueHopsUnderTrackedMutexes) {
    LockTracker::clearViolations();
    LockTracker::Mutex tracked("tracked");
    std::atomic<bool> done{ false };
    std::thread worker([&] {
        DispatchQueue::main().sync([] {});
        {
            std::lock_guard guard(tracked);
            EXPECT_EQ(LockTracker::heldByCurrentThread(), 1);
            DispatchQueue::main().sync([] {});
        }
        EXPECT_EQ(LockTracker::heldByCurrentThread(), 0);
        done = true;
    });
    RunLoop::main().runUntil([&] { return done.load(); }, 10);
    worker.join();
    EXPECT_EQ(LockTracker::violations(), std::vector<std::string>{ "sync main-queue hop under tracked" });
    // On the main thread a sync hop runs inline and waits for nobody.
    {
        std::lock_guard guard(tracked);
        DispatchQueue::main().sync([] {});
    }
    EXPECT_EQ(LockTracker::violations().size(), 1u);
}

TEST(CalendarTest, ComponentsInTheLocalZone) {
    const char* saved = std::getenv("TZ");
    std::string keep = saved ? saved : "";
    struct Case {
        const char* zone;
        DateComponents expected;
    };
    // 2025-02-01 02:00 UTC.
    for (Case c : { Case{ "UTC", { 2025, 2, 1 } }, Case{ "America/New_York", { 2025, 1, 31 } } }) {
        setenv("TZ", c.zone, 1);
        tzset();
        DateComponents got = Calendar::components(Date::fromTimeIntervalSince1970(1738375200));
        EXPECT_EQ(got.year, c.expected.year) << c.zone;
        EXPECT_EQ(got.month, c.expected.month) << c.zone;
        EXPECT_EQ(got.day, c.expected.day) << c.zone;
    }
    if (saved) {
        setenv("TZ", keep.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
