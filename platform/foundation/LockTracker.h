#pragma once
// Finds the hops that can deadlock: a thread that holds a tracked mutex and then waits for the main queue
// while the main thread may be waiting for that same mutex. Tracked mutexes count their holders per
// thread; a synchronous hop to the main queue made while the calling thread holds one is recorded.
// Safe from any thread.

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class LockTracker {
public:
    // A mutex that tells the tracker when the calling thread holds it; it is what std::lock_guard takes.
    class Mutex {
    public:
        explicit Mutex(std::string name) : m_name(std::move(name)) {}
        void lock();
        void unlock();
        bool try_lock();
        const std::string& name() const { return m_name; }

    private:
        std::mutex m_mutex;
        std::string m_name;
    };

    // How many tracked mutexes the calling thread holds.
    static int heldByCurrentThread();
    // The main queue calls this before a synchronous hop from another thread.
    static void noteMainQueueSync();
    // One line per hop made under a tracked mutex, naming the mutexes held.
    static std::vector<std::string> violations();
    static void clearViolations();
};

}  // namespace platform
