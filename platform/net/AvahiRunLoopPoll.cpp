/*
 * Implements avahi's poll table on a RunLoop: a descriptor watch becomes a loop source and a
 * time-out a one-shot timer. Each watch or time-out keeps the loop of the thread that made it, and
 * later updates and frees go to that loop. Source and timer callbacks hold plain pointers to these
 * structures, so they are removed before the structure is deleted.
 */
#include "platform/net/AvahiRunLoopPoll.h"

#include <poll.h>
#include <sys/time.h>

#include <memory>

#include "platform/foundation/RunLoop.h"

// avahi-common names these structures without defining them: each poll implementation brings its own.
struct AvahiWatch {
    platform::RunLoop* loop;
    platform::RunLoop::SourceId source;
    // What the latest wake-up brought, for avahi to read back through watch_get_events.
    AvahiWatchEvent lastEvents;
    AvahiWatchCallback callback;
    void* userdata;
    int fd;
};

struct AvahiTimeout {
    platform::RunLoop* loop;
    std::shared_ptr<platform::Timer> timer;
    AvahiTimeoutCallback callback;
    void* userdata;
};

namespace platform {
namespace {

// Errors and hang-ups are not asked for, since poll() reports them anyway.
short pollEvents(AvahiWatchEvent events) {
    short wanted = 0;
    if (events & AVAHI_WATCH_IN) wanted |= POLLIN;
    if (events & AVAHI_WATCH_OUT) wanted |= POLLOUT;
    return wanted;
}

AvahiWatchEvent watchEvents(short revents) {
    int events = 0;
    if (revents & POLLIN) events |= AVAHI_WATCH_IN;
    if (revents & POLLOUT) events |= AVAHI_WATCH_OUT;
    if (revents & POLLERR) events |= AVAHI_WATCH_ERR;
    if (revents & POLLHUP) events |= AVAHI_WATCH_HUP;
    return static_cast<AvahiWatchEvent>(events);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    // Made before its source, because the source's callback captures the pointer.
    auto* watch =
        new AvahiWatch{ &RunLoop::current(), 0, static_cast<AvahiWatchEvent>(0), callback, userdata, fd };
    watch->source = watch->loop->addSource(fd, pollEvents(events), [watch](short revents) {
        // Stored before the call, so that watch_get_events answers with the current events inside
        // the callback.
        watch->lastEvents = watchEvents(revents);
        watch->callback(watch, watch->fd, watch->lastEvents, watch->userdata);
    });
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->loop->setSourceEvents(watch->source, pollEvents(events));
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) { return watch->lastEvents; }

void watchFree(AvahiWatch* watch) {
    watch->loop->removeSource(watch->source);
    delete watch;
}

// Replaces any pending timer, so at most one is armed; a null time leaves the time-out disarmed
// until the next update.
void arm(AvahiTimeout* timeout, const struct timeval* when) {
    if (timeout->timer) timeout->timer->invalidate();
    timeout->timer.reset();
    if (!when) return;
    timeval now{};
    gettimeofday(&now, nullptr);
    // avahi gives an absolute wall-clock time, the loop wants a delay. For 100 s 200000 us at 98 s
    // 700000 us this is 2 - 0.5 = 1.5 seconds.
    double delay = static_cast<double>(when->tv_sec - now.tv_sec) + (when->tv_usec - now.tv_usec) / 1e6;
    timeout->timer =
        timeout->loop->schedule(delay, false, [timeout] { timeout->callback(timeout, timeout->userdata); });
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout{ &RunLoop::current(), nullptr, callback, userdata };
    arm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) { arm(timeout, when); }

void timeoutFree(AvahiTimeout* timeout) {
    // The timer's callback would otherwise use the deleted time-out.
    if (timeout->timer) timeout->timer->invalidate();
    delete timeout;
}

}  // namespace

AvahiRunLoopPoll::AvahiRunLoopPoll() {
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

}  // namespace platform
