#pragma once
// A thread's run loop: a FIFO of performed blocks, a set of timers and watched descriptors, run in slices
// by its own thread, which waits in poll() on the descriptors and an eventfd that perform(), new timers and
// wakeAll() signal. Every thread has one, made on first use; RunLoop::main() is the main thread's loop.
// perform() and timers may be added from any thread; sources and run methods only on the owning thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

    // Queues a block; blocks run one at a time in the order they were queued, given at least as much of
    // the loop's time as its timers take.
    void perform(std::function<void()> block);

    // A timer that fires on this loop after delay seconds (then every delay seconds when repeating).
    std::shared_ptr<Timer> schedule(double delay, bool repeats, std::function<void()> block);

    // Watches a descriptor: the callback runs on this loop's thread with poll()'s revents whenever fd is
    // ready for one of events (POLLIN, POLLOUT; 0 watches nothing for now). Errors and hang-ups are
    // reported whatever the events. Sources keep a loop from finishing. REQUIRES: the owning thread.
    using SourceId = std::uint64_t;
    SourceId addSource(int fd, short events, std::function<void(short revents)> callback);
    void setSourceEvents(SourceId id, short events);
    // Safe from inside the source's own callback; an unknown id is ignored.
    void removeSource(SourceId id);

    // Taken while a stream awaits bytes from a peer (a connect, a reply not yet ended). While any hold is
    // taken, the idle main loop under virtual time waits for real, up to about a second after its last
    // work, before virtual time jumps to its next timer: so a loopback reply beats a time-out or poll
    // that is virtual seconds away, and a silent peer still meets its time-out. Any thread; holds nest.
    class IoHold {
    public:
        IoHold();
        ~IoHold();
        IoHold(const IoHold&) = delete;
        IoHold& operator=(const IoHold&) = delete;
    };
    static int ioHoldCount();

    // Runs for at most seconds. Answers HandledSource after one performed block (or a round of descriptor
    // callbacks) when returnAfterSourceHandled, Finished when nothing is queued and no timer or source is
    // left (never for the main loop, which always waits),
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

    // Called on the owning thread in each turn that found nothing to do, after the due timers fired and
    // before the wait is worked out, in the order they were added: a display draws there what the turn
    // changed, tests put a timer's due time or an event into that gap. REQUIRES: the owning thread.
    using ObserverId = std::uint64_t;
    ObserverId addWaitObserver(std::function<void()> observer);
    // Safe from inside an observer; an unknown id is ignored.
    void removeWaitObserver(ObserverId id);

private:
    friend class Thread;
    friend class Timer;
    explicit RunLoop(bool isMain);
    void wake();
    void removeTimer(const Timer* timer);
    struct Source {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> callback;
    };
    // Polls the descriptors and the eventfd for at most seconds (for ever only when -1, none when less) and
    // runs the callbacks of the ready ones; answers how many ran.
    int waitForEvents(std::unique_lock<std::mutex>& lock, double seconds);
    // Under virtual time with a hold taken: real seconds the idle main loop may still wait.
    double holdBudget();
    void fireDueTimers(std::unique_lock<std::mutex>& lock);

    const bool m_isMain;
    mutable std::mutex m_mutex;
    int m_wakeFd{ -1 };
    std::map<SourceId, Source> m_sources;
    SourceId m_nextSourceId{ 1 };
    double m_lastWorkRealTime{ 0 };
    std::deque<std::function<void()>> m_queue;
    std::vector<std::shared_ptr<Timer>> m_timers;
    bool m_stopRequested{ false };
    std::atomic<bool> m_hasRun{ false };
    std::map<ObserverId, std::shared_ptr<std::function<void()>>> m_waitObservers;
    ObserverId m_nextObserverId{ 1 };
};

// A one-shot or repeating timer on one run loop; invalidate() stops it from any thread.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    void invalidate();
    bool isValid() const;
    double fireTime() const { return m_fireTime; }

private:
    friend class RunLoop;
    Timer(std::weak_ptr<RunLoop> loop, double fireTime, double interval, bool repeats,
          std::function<void()> block)
        : m_loop(std::move(loop)),
          m_fireTime(fireTime),
          m_interval(interval),
          m_repeats(repeats),
          m_block(std::move(block)) {}

    std::weak_ptr<RunLoop> m_loop;
    mutable std::mutex m_mutex;
    double m_fireTime;
    double m_interval;
    bool m_repeats;
    std::function<void()> m_block;
    bool m_valid{ true };
};

}  // namespace platform
