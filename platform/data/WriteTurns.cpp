/*
 * Hands out one turn per path in ticket order, under a mutex and a condition variable shared by
 * all paths. A writer takes a free turn at once if nobody waits; otherwise it queues a ticket and
 * sleeps until the turn is free and its ticket is first. Giving a turn back marks it free and
 * wakes the waiters, and the first in line takes it.
 */
#include "platform/data/WriteTurns.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Saves hold the lock for milliseconds; a wait this long means something holds it that should not.
constexpr auto longWait = std::chrono::seconds(2);

struct Queue {
    bool taken{ false };
    std::string holder;
    Clock::time_point takenAt;
    std::deque<std::uint64_t> waiting;
};

struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Queue> files;
    std::uint64_t nextTicket{ 0 };
};

Turns& turns() {
    static Turns* instance = new Turns;
    return *instance;
}

void takeTurn(Queue& queue) {
    queue.taken = true;
    queue.holder = Thread::current()->name();
    queue.takenAt = Clock::now();
}

// "thread "name" for 2.0 s"
std::string holderOf(const Queue& queue) {
    double held = std::chrono::duration<double>(Clock::now() - queue.takenAt).count();
    return format("thread \"%@\" for %.1f s", queue.holder, held);
}

}  // namespace

bool WriteTurns::take(const std::string& path, std::chrono::milliseconds timeout, std::string* holder) {
    Turns& t = turns();
    std::unique_lock lock(t.mutex);
    Queue& queue = t.files[path];
    // A free turn is not enough: a writer queued for it may still be waking up, and must not be
    // overtaken.
    if (!queue.taken && queue.waiting.empty()) {
        takeTurn(queue);
        return true;
    }
    const std::uint64_t ticket = t.nextTicket++;
    queue.waiting.push_back(ticket);
    auto served = [&] { return !queue.taken && queue.waiting.front() == ticket; };
    const auto deadline = Clock::now() + timeout;
    // With a time-out of 5 s the first wait ends after 2 s and the second lasts the remaining 3 s;
    // with 1 s the deadline comes first and no message is written.
    bool isServed = t.changed.wait_until(lock, std::min(deadline, Clock::now() + longWait), served);
    if (!isServed && Clock::now() < deadline) {
        if (queue.taken)
            Console::write(
                format("A writer of %@ is waiting for its turn, held by %@", path, holderOf(queue)));
        isServed = t.changed.wait_until(lock, deadline, served);
    }
    std::erase(queue.waiting, ticket);
    if (isServed) {
        takeTurn(queue);
    } else {
        if (holder) *holder = queue.taken ? holderOf(queue) : std::string("writers ahead of it");
        // The writer behind this one may be first now.
        t.changed.notify_all();
    }
    return isServed;
}

void WriteTurns::give(const std::string& path) {
    Turns& t = turns();
    {
        std::lock_guard lock(t.mutex);
        t.files[path].taken = false;
    }
    // Waiters of all paths share the condition, so waking just one could reach a writer of another
    // file and leave this turn unclaimed.
    t.changed.notify_all();
}

}  // namespace platform
