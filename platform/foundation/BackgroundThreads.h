#pragma once
// The OS threads the system starts besides the main one. None outlives the process's statics: ending
// (from the application's termination path, and at the latest as exit() begins) asks every thread to
// stop, lets work under way finish for a bounded time and joins the threads. Safe from any thread; the
// registry is never destroyed.

#include <functional>

namespace platform {

class BackgroundThreads {
public:
    // How long ending waits for work under way: a network call that has stalled gives up sooner or later
    // on its own time-outs, and exit goes on without it when they are longer than this.
    static constexpr double endingSeconds = 10.0;

    // Work threads end first, while the service threads that work may send to (run loops that others
    // perform onto) still serve it; those are stopped only then.
    enum class Stage { Work, Service };

    // Runs body on a new OS thread. stop, when given, asks a body that would otherwise wait for ever to
    // return; it may be called on any thread, more than once, before or after the body starts. Answers
    // false, and runs nothing, once the process is ending or no thread can be made.
    static bool start(std::function<void()> body, std::function<void()> stop = {}, Stage stage = Stage::Work);

    // Stops and joins every thread, stage by stage: calls the stage's stop functions, then joins its
    // threads, calling them again now and then (a nested run-loop slice may take a stop meant for the
    // outer one), until every thread has ended or seconds have passed; a thread still at work then is
    // named on the console. Later start()s are refused. Only the first call does anything.
    static void end(double seconds = endingSeconds);
    static bool isEnding();

    // Called between the joins of end(), on the thread that ends the process: there it serves what the
    // threads still at work wait for from that thread. One at a time; none (the default) to remove it.
    static void setServiceWhileEnding(std::function<void()> service);

    // Whether a thread besides the calling one may be at work: one started here and not in an idle wait,
    // or any thread not started here, of which nothing is known. A caller spinning through virtual time
    // gives way to the others only then: giving way beside another busy process costs a whole scheduler
    // slice, for nothing when no thread of ours had work.
    static bool othersMayBeAtWork();

    // Marks the calling thread as waiting idle while it lives; does nothing on threads not started here.
    class IdleWait {
    public:
        IdleWait();
        ~IdleWait();
        IdleWait(const IdleWait&) = delete;
        IdleWait& operator=(const IdleWait&) = delete;

    private:
        bool m_counted;
    };
};

}  // namespace platform
