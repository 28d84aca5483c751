#pragma once
// Serves avahi-client's descriptor watches and time-outs from the run loop of the thread that makes it,
// so the client's callbacks run there too. Owned by the avahi browser; outlives its client.

#include <avahi-common/watch.h>

namespace platform {

class AvahiRunLoopPoll {
public:
    AvahiRunLoopPoll();
    AvahiRunLoopPoll(const AvahiRunLoopPoll&) = delete;
    AvahiRunLoopPoll& operator=(const AvahiRunLoopPoll&) = delete;

    const AvahiPoll* poll() const { return &m_poll; }

private:
    AvahiPoll m_poll{};
};

}  // namespace platform
