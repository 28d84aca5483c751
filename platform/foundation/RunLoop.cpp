#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <set>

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

}  // namespace

RunLoop::RunLoop(bool isMain) : m_isMain(isMain) {
    std::lock_guard guard(registryMutex());
    registry().insert(this);
}

RunLoop::~RunLoop() {
    std::lock_guard guard(registryMutex());
    registry().erase(this);
}

RunLoop& RunLoop::current() { return Thread::current()->runLoop(); }

RunLoop& RunLoop::main() { return Thread::mainThread()->runLoop(); }

void RunLoop::wakeAll() {
    std::lock_guard guard(registryMutex());
    for (RunLoop* loop : registry()) loop->wake();
}

void RunLoop::wake() {
    std::lock_guard guard(m_mutex);
    m_condition.notify_all();
}

void RunLoop::perform(std::function<void()> block) {
    std::lock_guard guard(m_mutex);
    m_queue.push_back(std::move(block));
    m_condition.notify_all();
}

std::shared_ptr<Timer> RunLoop::schedule(double delay, bool repeats, std::function<void()> block) {
    delay = std::max(0.0, delay);
    std::shared_ptr<Timer> timer(new Timer(weak_from_this(), Clock::now() + delay, delay, repeats, std::move(block)));
    std::lock_guard guard(m_mutex);
    m_timers.push_back(timer);
    m_condition.notify_all();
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

bool RunLoop::fireDueTimers(std::unique_lock<std::mutex>& lock, const std::function<bool()>* predicate) {
    bool fired = false;
    for (;;) {
        double now = Clock::now();
        auto due = std::min_element(m_timers.begin(), m_timers.end(),
                                    [](const auto& a, const auto& b) { return a->m_fireTime < b->m_fireTime; });
        if (due == m_timers.end() || (*due)->m_fireTime > now) return fired;
        std::shared_ptr<Timer> timer = *due;
        if (timer->m_repeats) {
            timer->m_fireTime = std::max(timer->m_fireTime + timer->m_interval, now);
        } else {
            std::lock_guard timerGuard(timer->m_mutex);
            timer->m_valid = false;
            m_timers.erase(due);
        }
        lock.unlock();
        timer->m_block();
        // What the block holds is let go of outside the lock: its destructors may use this loop.
        timer.reset();
        lock.lock();
        fired = true;
        if (predicate && (*predicate)()) return fired;
    }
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
        fireDueTimers(lock, nullptr);
        if (!m_queue.empty()) {
            auto block = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            if (returnAfterSourceHandled) {
                result = RunResult::HandledSource;
                break;
            }
            continue;
        }
        if (m_timers.empty() && !m_isMain) {
            result = RunResult::Finished;
            break;
        }
        double now = Clock::now();
        if (now >= deadline) break;
        double wakeAt = deadline;
        for (const auto& timer : m_timers) wakeAt = std::min(wakeAt, timer->m_fireTime);
        if (Clock::isVirtual()) {
            if (m_isMain && wakeAt > now) {
                // The main loop is idle: let virtual time jump to whatever it waits for next.
                lock.unlock();
                Clock::advance(wakeAt - now);
                lock.lock();
                continue;
            }
            m_condition.wait_for(lock, std::chrono::duration<double>(virtualPollSeconds));
        } else {
            m_condition.wait_for(lock, std::chrono::duration<double>(wakeAt - now));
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
            m_condition.wait_for(lock, std::chrono::milliseconds(1));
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
        m_condition.wait(lock, [this] { return !m_queue.empty() || !m_timers.empty() || m_stopRequested; });
    }
}

void RunLoop::stop() {
    std::lock_guard guard(m_mutex);
    m_stopRequested = true;
    m_condition.notify_all();
}

}  // namespace platform
