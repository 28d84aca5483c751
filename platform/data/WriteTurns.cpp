#include "platform/data/WriteTurns.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct Queue {
    bool taken{ false };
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

}  // namespace

bool WriteTurns::take(const std::string& path, std::chrono::milliseconds timeout) {
    Turns& t = turns();
    std::unique_lock lock(t.mutex);
    Queue& queue = t.files[path];
    if (!queue.taken && queue.waiting.empty()) {
        queue.taken = true;
        return true;
    }
    const std::uint64_t ticket = t.nextTicket++;
    queue.waiting.push_back(ticket);
    bool served =
        t.changed.wait_for(lock, timeout, [&] { return !queue.taken && queue.waiting.front() == ticket; });
    std::erase(queue.waiting, ticket);
    if (served) {
        queue.taken = true;
    } else {
        // The writer behind this one may be first now.
        t.changed.notify_all();
    }
    return served;
}

void WriteTurns::give(const std::string& path) {
    Turns& t = turns();
    {
        std::lock_guard lock(t.mutex);
        t.files[path].taken = false;
    }
    t.changed.notify_all();
}

}  // namespace platform
