#include "platform/gl/GLThread.h"

#include <EGL/egl.h>

#include <future>

namespace platform {

std::unique_ptr<GLThread> GLThread::create(const std::string& name, double priority) {
    std::unique_ptr<GLThread> glThread(new GLThread());
    // Shared, so the promise outlives set_value() even when the waiting side wakes and leaves first.
    auto ready = std::make_shared<std::promise<bool>>();
    std::future<bool> isReady = ready->get_future();
    GLThread* self = glThread.get();
    std::shared_ptr<std::promise<void>> ended = glThread->m_ended;
    glThread->m_thread = Thread::make([self, ready, ended] {
        self->m_context = GLContext::create();
        bool current = self->m_context && self->m_context->makeCurrent();
        if (!current) self->m_context.reset();
        // Without a context the creator lets go of self as soon as it hears of it.
        ready->set_value(current);
        if (!current) {
            eglReleaseThread();
            ended->set_value();
            return;
        }
        // A loop with neither blocks nor timers ends its slices at once: the timer lets it wait instead.
        std::shared_ptr<Timer> keepAlive = RunLoop::current().schedule(1e9, true, [] {});
        RunLoop::current().run();
        keepAlive->invalidate();
        // The GL library's per-thread state goes before the owner returns, never during process exit.
        eglReleaseThread();
        ended->set_value();
    });
    glThread->m_thread->setName(name);
    glThread->m_thread->setPriority(priority);
    glThread->m_thread->start();
    if (!isReady.get()) return nullptr;
    return glThread;
}

GLThread::~GLThread() {
    // Without a context the thread ends by itself.
    if (m_context) {
        sync([this] {
            m_context.reset();
            RunLoop::current().stop();
        });
    }
    m_ended->get_future().wait();
}

void GLThread::sync(const std::function<void()>& work) {
    if (isCurrentThread()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> isDone = done->get_future();
    if (!m_thread->perform([&work, done] {
            work();
            done->set_value();
        }))
        return;
    isDone.wait();
}

bool GLThread::isCurrentThread() const { return Thread::current() == m_thread; }

}  // namespace platform
