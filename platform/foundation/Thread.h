#pragma once
// A thread of the system: a name, a priority, a run loop and a dictionary of per-thread objects.
// Threads made with an entry function start when start() is called; every other OS thread (the main
// thread, pool threads) gets its Thread object on first use of current(). When a thread ends, the
// "ThreadWillExit" notice is posted on it, then its dictionary is emptied there.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace platform {

inline constexpr const char* ThreadWillExitNotification = "ThreadWillExit";

class Thread : public std::enable_shared_from_this<Thread> {
public:
    using Dictionary = std::map<std::string, std::shared_ptr<void>>;

    static std::shared_ptr<Thread> make(std::function<void()> entry);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    static std::shared_ptr<Thread> current();
    static std::shared_ptr<Thread> mainThread();
    static bool isMainThread();

    // Starts the entry function on a new OS thread; the thread keeps itself alive until it ends. When the
    // process ends its run loop is stopped and the thread joined; once it is ending nothing starts, and the
    // thread counts as finished.
    void start();
    bool isExecuting() const { return m_state == State::Executing; }
    bool isFinished() const { return m_state == State::Finished; }

    std::string name() const;
    void setName(std::string name);
    // The printed form for log lines: "<Thread: 0x...>{name = ...}".
    std::string description() const;

    // 0.0 (lowest) to 1.0; 0.5 is the default. Below 0.5 the OS thread is niced accordingly.
    double priority() const { return m_priority; }
    void setPriority(double priority);
    // Sets the priority of the calling thread.
    static void setThreadPriority(double priority);

    RunLoop& runLoop() { return *m_runLoop; }

    // Queues the block on this thread's run loop. Refused (false) when the thread has ended, or when it
    // is a thread not made by make() that has never run its loop, since the block would wait forever.
    bool perform(std::function<void()> block);

    // The per-thread objects; touch only from the thread itself.
    Dictionary& dictionary() { return m_dictionary; }

    template <class T>
    std::shared_ptr<T> dictionaryObject(const std::string& key) {
        auto it = m_dictionary.find(key);
        return it == m_dictionary.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    enum class State { Created, Executing, Finished };
    Thread(std::function<void()> entry, bool isMain);
    void applyPriority();
    void willExit();
    friend struct CurrentThreadHolder;

    std::function<void()> m_entry;
    std::shared_ptr<RunLoop> m_runLoop;
    Dictionary m_dictionary;
    mutable std::mutex m_nameMutex;
    std::string m_name;
    std::atomic<double> m_priority { 0.5 };
    std::atomic<State> m_state { State::Created };
    const bool m_isMain;
    pid_t m_tid { 0 };
};

}  // namespace platform
