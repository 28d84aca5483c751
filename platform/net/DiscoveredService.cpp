/*
 * Runs one resolution at a time around a backend's startResolving() and stopResolving(). Success,
 * failure, stop() and the time-out all end in finish(), and m_resolving lets only the first of
 * them through.
 */
#include "platform/net/DiscoveredService.h"

namespace platform {

DiscoveredService::~DiscoveredService() {
    if (m_timeout) m_timeout->invalidate();
}

void DiscoveredService::resolve(double timeout) {
    if (m_resolving) return;
    // Set before startResolving(), which may fail at once and would otherwise be ignored.
    m_resolving = true;
    // A weak reference, so that a pending time-out does not keep the service alive.
    std::weak_ptr<DiscoveredService> weak = weak_from_this();
    m_timeout = RunLoop::current().schedule(timeout, false, [weak] {
        if (auto self = weak.lock()) self->stop();
    });
    startResolving();
}

void DiscoveredService::stop() {
    if (!m_resolving) return;
    stopResolving();
    finish(false);
}

void DiscoveredService::didResolve(std::string hostName, std::vector<std::vector<std::uint8_t>> addresses) {
    if (!m_resolving) return;
    m_hostName = std::move(hostName);
    m_addresses = std::move(addresses);
    stopResolving();
    finish(true);
}

void DiscoveredService::didNotResolve() {
    if (!m_resolving) return;
    stopResolving();
    finish(false);
}

void DiscoveredService::finish(bool resolved) {
    // Cleared before the listener is called, so that it may start a new resolution from there.
    m_resolving = false;
    if (m_timeout) m_timeout->invalidate();
    m_timeout.reset();
    // The listener may let go of the last reference to this service.
    auto self = shared_from_this();
    if (!m_listener) return;
    if (resolved)
        m_listener->serviceDidResolve(*this);
    else
        m_listener->serviceDidNotResolve(*this);
}

}  // namespace platform
