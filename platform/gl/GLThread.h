#pragma once
// A thread of its own that keeps one GLES 3 context current for its whole life, so that an object used
// from any thread can run all its GL work in one place (a context is current on one thread at a time).
// Owned by one object; its thread and context end when it is destroyed.

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/foundation/Thread.h"
#include "platform/gl/GLContext.h"

namespace platform {

class GLThread {
public:
    // Starts the thread at the given priority (see Thread::setPriority; the GL library's own worker
    // threads inherit it) and makes its context there; null when the context cannot be made.
    static std::unique_ptr<GLThread> create(const std::string& name, double priority);
    ~GLThread();
    GLThread(const GLThread&) = delete;
    GLThread& operator=(const GLThread&) = delete;

    // Runs the work on the GL thread, with the context current, and waits for it; runs it at once when
    // called on the GL thread itself. Work that several callers share must be serialised by its owner.
    void sync(const std::function<void()>& work);
    bool isCurrentThread() const;

private:
    GLThread() = default;

    std::shared_ptr<Thread> m_thread;
    // Made, used and destroyed on m_thread only.
    std::unique_ptr<GLContext> m_context;
    // Set once the thread has let go of its context and of the GL library's state for it.
    std::shared_ptr<std::promise<void>> m_ended { std::make_shared<std::promise<void>>() };
};

}  // namespace platform
