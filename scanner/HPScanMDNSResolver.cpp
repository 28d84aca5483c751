/*
 * Runs a bounded set of service resolutions side by side. resolve() holds and counts a service,
 * and the callback that ends its resolution releases it and lowers the count. removeService() then
 * tells the browsing object, which asks isActive() whether that was the last one.
 */
#include "scanner/HPScanMDNSResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "scanner/HPScanMDNS.h"

namespace folivan {

HPScanMDNSResolver::~HPScanMDNSResolver() {
    // Ends what is still running without a word: the browse these belonged to is over.
    auto held = std::move(m_held);
    for (auto& service : held) {
        service->setListener(nullptr);
        service->stop();
    }
}

void HPScanMDNSResolver::resolve(const std::shared_ptr<platform::DiscoveredService>& service) {
    if (!service || m_held.size() >= maxResolutions) return;
    if (std::find(m_held.begin(), m_held.end(), service) != m_held.end()) return;
    // Counted and held before resolve() starts, so a callback that came at once would find its
    // entry.
    ++m_services;
    m_held.push_back(service);
    service->setListener(this);
    service->resolve(resolveTimeoutSeconds);
}

void HPScanMDNSResolver::removeService() {
    if (m_services > 0) --m_services;
    if (m_mdns) m_mdns->resolutionEnded();
}

std::string HPScanMDNSResolver::convertToIp(const std::vector<std::uint8_t>& address) {
    if (address.size() < sizeof(sockaddr_in)) return {};
    sockaddr_in socketAddress{};
    std::memcpy(&socketAddress, address.data(), sizeof socketAddress);
    if (socketAddress.sin_family != AF_INET) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &socketAddress.sin_addr, text, sizeof text);
    return text;
}

// Returns false for a service no longer held, so a repeated callback does not lower the count
// twice.
bool HPScanMDNSResolver::release(platform::DiscoveredService& service) {
    auto found =
        std::find_if(m_held.begin(), m_held.end(), [&](const auto& held) { return held.get() == &service; });
    if (found == m_held.end()) return false;
    service.setListener(nullptr);
    m_held.erase(found);
    return true;
}

void HPScanMDNSResolver::serviceDidResolve(platform::DiscoveredService& service) {
    // release() may drop the last other reference; this one keeps the service alive until the
    // method returns.
    auto keep = service.shared_from_this();
    std::string ip;
    for (const auto& address : service.addresses()) {
        ip = convertToIp(address);
        if (!ip.empty()) break;
    }
    // Reported before the release, so the listener gets the device ahead of a postponed end of
    // search.
    if (!ip.empty() && delegate()) delegate()->hpScanDevice(engine(), service.hostName(), service.name(), ip);
    if (release(service)) removeService();
}

void HPScanMDNSResolver::serviceDidNotResolve(platform::DiscoveredService& service) {
    auto keep = service.shared_from_this();
    if (release(service)) removeService();
}

}  // namespace folivan
