#pragma once
// A thread's run loop: a FIFO of performed blocks and a set of timers, run in slices by its own thread.
// Every thread has one, made on first use; RunLoop::main() is the process's main thread's loop.
// perform() and timers may be added from any thread; run methods only on the owning thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Timer;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    enum class RunResult { Finished, Stopped, TimedOut, HandledSource };

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& current();
    static RunLoop& main();

    // Queues a block; blocks run one at a time in the order they were queued.
    void perform(std::function<void()> block);

    // A timer that fires on this loop after delay seconds (then every delay seconds when repeating).
    std::shared_ptr<Timer> schedule(double delay, bool repeats, std::function<void()> block);

    // Runs for at most seconds. Answers HandledSource after one performed block when returnAfterSourceHandled,
    // Finished when nothing is queued and no timer is left (never for the main loop, which always waits),
    // Stopped after stop(), TimedOut otherwise. Timers fire on the way without ending the slice.
    RunResult runFor(double seconds, bool returnAfterSourceHandled = false);

    // Runs slices until the predicate holds (checked after every block and timer) or timeout seconds passed.
    bool runUntil(const std::function<bool()>& predicate, double timeout);

    // Runs until stop(), in slices.
    void run();
    void stop();

    // Whether the owning thread has ever run this loop; performing onto a thread that never runs its loop
    // would queue forever.
    bool hasRun() const { return m_hasRun; }

    // Wakes every waiting run loop (the clock calls it when virtual time moves).
    static void wakeAll();

private:
    friend class Thread;
    friend class Timer;
    explicit RunLoop(bool isMain);
    void wake();
    void removeTimer(const Timer* timer);
    bool fireDueTimers(std::unique_lock<std::mutex>& lock, const std::function<bool()>* predicate);

    const bool m_isMain;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::shared_ptr<Timer>> m_timers;
    bool m_stopRequested { false };
    std::atomic<bool> m_hasRun { false };
};

// A one-shot or repeating timer on one run loop; invalidate() stops it from any thread.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const;
    double fireTime() const { return m_fireTime; }

private:
    friend class RunLoop;
    Timer(std::weak_ptr<RunLoop> loop, double fireTime, double interval, bool repeats, std::function<void()> block)
        : m_loop(std::move(loop)), m_fireTime(fireTime), m_interval(interval), m_repeats(repeats), m_block(std::move(block)) {}

    std::weak_ptr<RunLoop> m_loop;
    mutable std::mutex m_mutex;
    double m_fireTime;
    double m_interval;
    bool m_repeats;
    std::function<void()> m_block;
    bool m_valid { true };
};

}  // namespace platform
