/*
 * Checks that a GLThread runs work on a thread and context of its own, whoever asks for it. Each
 * test creates one or two threads and passes lambdas to sync, which write their findings into the
 * caller's locals. Since sync returns only after the work is done, the locals are read straight
 * afterwards without locks.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/gl/GLThread.h"

namespace platform {
namespace {

TEST(GLThreadTest, RunsWorkOnItsOwnThreadWithItsContextCurrent) {
    std::unique_ptr<GLThread> glThread = GLThread::create("test GL", 0.5);
    ASSERT_TRUE(glThread);
    std::thread::id workThread;
    EGLContext current = EGL_NO_CONTEXT;
    glThread->sync([&] {
        workThread = std::this_thread::get_id();
        current = eglGetCurrentContext();
    });
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_NE(current, EGL_NO_CONTEXT);
    EXPECT_FALSE(glThread->isCurrentThread());
    // The caller's own thread is left without a context.
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

// Between pieces of work the thread waits instead of turning its loop over and over.
TEST(GLThreadTest, AnIdleThreadUsesNoProcessorTime) {
    std::unique_ptr<GLThread> glThread = GLThread::create("idle GL", 0.5);
    ASSERT_TRUE(glThread);
    // The clock is read inside sync, so it counts the processor time of the GL thread, not of the
    // caller.
    auto threadTime = [&] {
        timespec now{};
        glThread->sync([&] { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now); });
        return now.tv_sec + now.tv_nsec / 1e9;
    };
    double before = threadTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A loop that kept turning through the 300 ms sleep would use close to 0.3 s; the 0.05 s
    // leaves room for the sync that takes the second reading.
    EXPECT_LT(threadTime() - before, 0.05);
}

TEST(GLThreadTest, WorkFromTheGLThreadItselfRunsAtOnce) {
    std::unique_ptr<GLThread> glThread = GLThread::create("test GL", 0.5);
    ASSERT_TRUE(glThread);
    bool inner = false, onGLThread = false;
    glThread->sync([&] {
        onGLThread = glThread->isCurrentThread();
        // Queued behind the work that is waiting for it, the inner call would never return, so it
        // has to run in place.
        glThread->sync([&] { inner = true; });
    });
    EXPECT_TRUE(onGLThread);
    EXPECT_TRUE(inner);
}

TEST(GLThreadTest, ThreadsHaveContextsOfTheirOwnAndServeCallersFromAnyThread) {
    std::unique_ptr<GLThread> first = GLThread::create("first GL", 0.5);
    std::unique_ptr<GLThread> second = GLThread::create("second GL", 0.2);
    ASSERT_TRUE(first && second);
    EGLContext firstContext = EGL_NO_CONTEXT, secondContext = EGL_NO_CONTEXT, again = EGL_NO_CONTEXT;
    first->sync([&] { firstContext = eglGetCurrentContext(); });
    second->sync([&] { secondContext = eglGetCurrentContext(); });
    // A third thread gets the same context as the main one did, so the context belongs to the GL
    // thread and not to the caller.
    std::thread([&] { first->sync([&] { again = eglGetCurrentContext(); }); }).join();
    EXPECT_NE(firstContext, secondContext);
    EXPECT_EQ(again, firstContext);
}

}  // namespace
}  // namespace platform
