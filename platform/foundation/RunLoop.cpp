#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

// Never destroyed: threads may still wake loops while the process exits.
std::mutex& registryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::set<RunLoop*>& registry() {
    static auto* loops = new std::set<RunLoop*>;
    return *loops;
}

// Under virtual time a waiting loop still rechecks now and then, so nothing depends on a lost wake-up.
constexpr double virtualPollSeconds = 0.05;

// How long the idle main loop waits for real for a held stream before virtual time moves on.
constexpr double holdRealWaitSeconds = 1.0;

std::atomic<int> ioHolds{ 0 };
// When the newest hold was taken (real seconds): a fresh wait for a peer gets the whole real budget.
std::atomic<double> lastHoldTaken{ 0 };

// The one wait without an end: a loop with nothing at all to do, until something is given to it.
constexpr double forever = -1;

int pollTimeoutMilliseconds(double seconds) {
    if (seconds == forever) return -1;
    // Any other wait worked out as negative (a clock that moved on) or as nothing is no wait at all.
    if (!(seconds > 0)) return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}

}  // namespace

RunLoop::RunLoop(bool isMain) : m_isMain(isMain), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_wakeFd < 0) {
        // A loop that cannot be woken would hang its thread; nothing sensible can run without it.
        std::perror("RunLoop eventfd");
        std::abort();
    }
    std::lock_guard guard(registryMutex());
    registry().insert(this);
}

RunLoop::~RunLoop() {
    {
        std::lock_guard guard(registryMutex());
        registry().erase(this);
    }
    close(m_wakeFd);
}

RunLoop::IoHold::IoHold() {
    lastHoldTaken = Clock::realNow();
    ++ioHolds;
}

RunLoop::IoHold::~IoHold() { --ioHolds; }

int RunLoop::ioHoldCount() { return ioHolds; }

RunLoop& RunLoop::current() { return Thread::current()->runLoop(); }

RunLoop& RunLoop::main() { return Thread::mainThread()->runLoop(); }

void RunLoop::wakeAll() {
    std::lock_guard guard(registryMutex());
    for (RunLoop* loop : registry()) loop->wake();
}

void RunLoop::wake() {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can fail on an eventfd of ours.
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void RunLoop::perform(std::function<void()> block) {
    {
        std::lock_guard guard(m_mutex);
        m_queue.push_back(std::move(block));
    }
    wake();
}

RunLoop::ObserverId RunLoop::addWaitObserver(std::function<void()> observer) {
    std::lock_guard guard(m_mutex);
    ObserverId id = m_nextObserverId++;
    m_waitObservers[id] = std::make_shared<std::function<void()>>(std::move(observer));
    return id;
}

void RunLoop::removeWaitObserver(ObserverId id) {
    std::shared_ptr<std::function<void()>> observer;
    {
        std::lock_guard guard(m_mutex);
        auto found = m_waitObservers.find(id);
        if (found == m_waitObservers.end()) return;
        observer = std::move(found->second);
        m_waitObservers.erase(found);
    }
    // Let go of outside the lock, as a source's callback is.
    observer.reset();
}

RunLoop::SourceId RunLoop::addSource(int fd, short events, std::function<void(short revents)> callback) {
    std::lock_guard guard(m_mutex);
    SourceId id = m_nextSourceId++;
    m_sources[id] = Source{ fd, events, std::make_shared<std::function<void(short)>>(std::move(callback)) };
    return id;
}

void RunLoop::setSourceEvents(SourceId id, short events) {
    std::lock_guard guard(m_mutex);
    if (auto found = m_sources.find(id); found != m_sources.end()) found->second.events = events;
}

void RunLoop::removeSource(SourceId id) {
    std::shared_ptr<std::function<void(short)>> callback;
    {
        std::lock_guard guard(m_mutex);
        auto found = m_sources.find(id);
        if (found == m_sources.end()) return;
        callback = std::move(found->second.callback);
        m_sources.erase(found);
    }
    // The callback's captures are let go of outside the lock: their destructors may use this loop.
    callback.reset();
}

int RunLoop::waitForEvents(std::unique_lock<std::mutex>& lock, double seconds) {
    std::vector<pollfd> fds{ { m_wakeFd, POLLIN, 0 } };
    std::vector<SourceId> ids{ 0 };
    for (const auto& [id, source] : m_sources) {
        fds.push_back({ source.fd, source.events, 0 });
        ids.push_back(id);
    }
    lock.unlock();
    const int timeout = pollTimeoutMilliseconds(seconds);
    int ready = [&] {
        std::optional<BackgroundThreads::IdleWait> idle;
        if (timeout != 0) idle.emplace();
        return poll(fds.data(), fds.size(), timeout);
    }();
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t drained = read(m_wakeFd, &count, sizeof count);
    }
    lock.lock();
    int handled = 0;
    if (ready <= 0) return handled;
    for (size_t i = 1; i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        if (!revents) continue;
        // A callback may have removed or re-armed this source; only what is still wanted is delivered.
        auto found = m_sources.find(ids[i]);
        if (found == m_sources.end()) continue;
        if (!(revents & (found->second.events | POLLERR | POLLHUP | POLLNVAL))) continue;
        auto callback = found->second.callback;
        lock.unlock();
        (*callback)(revents);
        callback.reset();
        lock.lock();
        ++handled;
    }
    return handled;
}

double RunLoop::holdBudget() {
    if (ioHolds <= 0) return 0;
    return std::max(m_lastWorkRealTime, lastHoldTaken.load()) + holdRealWaitSeconds - Clock::realNow();
}

std::shared_ptr<Timer> RunLoop::schedule(double delay, bool repeats, std::function<void()> block) {
    delay = std::max(0.0, delay);
    std::shared_ptr<Timer> timer(
        new Timer(weak_from_this(), Clock::now() + delay, delay, repeats, std::move(block)));
    {
        std::lock_guard guard(m_mutex);
        m_timers.push_back(timer);
    }
    wake();
    return timer;
}

void RunLoop::removeTimer(const Timer* timer) {
    std::lock_guard guard(m_mutex);
    std::erase_if(m_timers, [timer](const auto& t) { return t.get() == timer; });
}

void Timer::invalidate() {
    {
        std::lock_guard guard(m_mutex);
        if (!m_valid) return;
        m_valid = false;
    }
    if (auto loop = m_loop.lock()) loop->removeTimer(this);
}

bool Timer::isValid() const {
    std::lock_guard guard(m_mutex);
    return m_valid;
}

void RunLoop::fireDueTimers(std::unique_lock<std::mutex>& lock) {
    // What is due now fires, each timer once and the earliest first. A timer that comes due meanwhile
    // (a repeating one whose block outlasts its interval) waits for the next turn, behind the queue and
    // the descriptors, which it would otherwise starve.
    const double now = Clock::now();
    std::vector<std::shared_ptr<Timer>> due;
    for (const auto& timer : m_timers)
        if (timer->m_fireTime <= now) due.push_back(timer);
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a->m_fireTime < b->m_fireTime; });
    for (auto& timer : due) {
        // An earlier block may have invalidated it.
        auto listed = std::find(m_timers.begin(), m_timers.end(), timer);
        if (listed == m_timers.end()) continue;
        if (timer->m_repeats) {
            timer->m_fireTime = std::max(timer->m_fireTime + timer->m_interval, now);
        } else {
            std::lock_guard timerGuard(timer->m_mutex);
            timer->m_valid = false;
            m_timers.erase(listed);
        }
        lock.unlock();
        timer->m_block();
        lock.lock();
    }
    // What the timers and their blocks hold is let go of outside the lock: destructors may use this loop.
    lock.unlock();
    due.clear();
    lock.lock();
}

RunLoop::RunResult RunLoop::runFor(double seconds, bool returnAfterSourceHandled) {
    const double deadline = Clock::now() + std::max(0.0, seconds);
    std::unique_lock lock(m_mutex);
    m_hasRun = true;
    auto result = RunResult::TimedOut;
    for (;;) {
        if (m_stopRequested) {
            m_stopRequested = false;
            result = RunResult::Stopped;
            break;
        }
        const double timersBegan = Clock::realNow();
        fireDueTimers(lock);
        // The queue gets at least the time the timers took: a timer due on every turn (a window redrawn
        // while its camera runs) would otherwise let a queue filled faster than one block a turn grow for
        // ever. Only blocks queued before the turn run in it, and always one, so neither side starves.
        const double blocksBegan = Clock::realNow(), timerShare = blocksBegan - timersBegan;
        bool worked = false;
        for (size_t pending = m_queue.size(); pending > 0 && !m_queue.empty() && !m_stopRequested;
             --pending) {
            auto block = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            worked = true;
            if (returnAfterSourceHandled || Clock::realNow() - blocksBegan >= timerShare) break;
        }
        // Ready descriptors are looked at between blocks too, so a busy queue cannot starve them.
        if (!m_sources.empty() && waitForEvents(lock, 0) > 0) worked = true;
        if (worked) {
            m_lastWorkRealTime = Clock::realNow();
            if (returnAfterSourceHandled) {
                result = RunResult::HandledSource;
                break;
            }
            continue;
        }
        if (m_timers.empty() && m_sources.empty() && !m_isMain) {
            result = RunResult::Finished;
            break;
        }
        if (!m_waitObservers.empty()) {
            std::vector<ObserverId> ids;
            for (const auto& [id, observer] : m_waitObservers) ids.push_back(id);
            for (ObserverId id : ids) {
                // An earlier observer may have removed this one.
                auto found = m_waitObservers.find(id);
                if (found == m_waitObservers.end()) continue;
                auto observer = found->second;
                lock.unlock();
                (*observer)();
                observer.reset();
                lock.lock();
            }
        }
        double now = Clock::now();
        if (now >= deadline) break;
        double wakeAt = deadline;
        for (const auto& timer : m_timers) wakeAt = std::min(wakeAt, timer->m_fireTime);
        // A timer that came due since the firing above is not waited for: it fires on the next turn.
        const double wait = std::max(0.0, wakeAt - now);
        int handled = 0;
        if (wait == 0) {
            handled = waitForEvents(lock, 0);
        } else if (Clock::isVirtual()) {
            if (m_isMain) {
                if (double budget = holdBudget(); budget > 0) {
                    // A held stream may still answer for real before virtual time moves on.
                    handled = waitForEvents(lock, budget);
                } else {
                    // The main loop is idle: let virtual time jump to whatever it waits for next. A slice
                    // with nothing of its own due waits on other threads, whose work comes first: on one
                    // processor a caller turning slices until they finish would otherwise take most of it.
                    lock.unlock();
                    if (wakeAt >= deadline && BackgroundThreads::othersMayBeAtWork())
                        std::this_thread::yield();
                    Clock::advance(wait);
                    lock.lock();
                    continue;
                }
            } else {
                handled = waitForEvents(lock, virtualPollSeconds);
            }
        } else {
            handled = waitForEvents(lock, wait);
        }
        if (handled > 0) {
            m_lastWorkRealTime = Clock::realNow();
            if (returnAfterSourceHandled) {
                result = RunResult::HandledSource;
                break;
            }
        }
    }
    return result;
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeout) {
    const double deadline = Clock::now() + timeout;
    while (!predicate()) {
        double left = deadline - Clock::now();
        if (left <= 0) return predicate();
        auto result = runFor(std::min(left, 0.05), true);
        if (result == RunResult::Finished) {
            // Nothing of this loop's own can change the predicate; other threads may, so keep looking.
            std::unique_lock lock(m_mutex);
            waitForEvents(lock, 0.001);
        }
    }
    return true;
}

void RunLoop::run() {
    for (;;) {
        RunResult result = runFor(1.0, false);
        if (result == RunResult::Stopped) return;
        if (result != RunResult::Finished) continue;
        // Nothing to do: sleep until a block, a timer or a stop arrives instead of spinning.
        std::unique_lock lock(m_mutex);
        while (m_queue.empty() && m_timers.empty() && m_sources.empty() && !m_stopRequested)
            waitForEvents(lock, forever);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard guard(m_mutex);
        m_stopRequested = true;
    }
    wake();
}

}  // namespace platform
