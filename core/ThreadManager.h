#pragma once
// The two long-lived worker threads: the "Document Update Thread", on which document lists are built and
// documents are merged, moved and scanned for uploads, and the "Common Background Thread", which nothing
// uses. Each runs its run loop forever. One shared instance, made on first use and never destroyed.

#include <memory>
#include <mutex>

#include "platform/foundation/Thread.h"

namespace folivan {

class ThreadManager {
public:
    static ThreadManager& instance();

    // Starts both threads (making any that stop() let go of). Called once at launch.
    static void start() { instance()._start(); }
    // Lets go of both threads; they keep running.
    static void stop() { instance()._stop(); }

    // Send work with perform(); nothing ever waits for it. nullptr after stop().
    static std::shared_ptr<platform::Thread> documentThread() { return instance()._documentThread(); }
    static std::shared_ptr<platform::Thread> commonThread() { return instance()._commonThread(); }

    void _start();
    void _stop();
    std::shared_ptr<platform::Thread> _documentThread() const;
    std::shared_ptr<platform::Thread> _commonThread() const;

private:
    ThreadManager();
    static std::shared_ptr<platform::Thread> makeThread(const char* name);
    static void updateThreadMain();

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::Thread> m_documentThread;
    std::shared_ptr<platform::Thread> m_commonThread;
};

}  // namespace folivan
