#pragma once
// Resolves each scanner found to a host name and an IPv4 address (the first IPv4 one it lists) and
// reports it to the engine's listener; holds every service until its resolution ends, at most
// maxResolutions at a time. Main thread; owned by HPScanMDNS.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/DiscoveredService.h"
#include "scanner/HPScanObject.h"

namespace folivan {

class HPScanMDNS;

class HPScanMDNSResolver : public HPScanObject, public platform::DiscoveredServiceListener {
public:
    static constexpr double resolveTimeoutSeconds = 5.0;
    static constexpr size_t maxResolutions = 16;

    explicit HPScanMDNSResolver(HPScanMDNS* mdns = nullptr) : m_mdns(mdns) {}
    ~HPScanMDNSResolver() override;

    void resolve(const std::shared_ptr<platform::DiscoveredService>& service);
    bool isActive() const { return m_services > 0; }
    int services() const { return m_services; }
    void removeService();
    // Dotted decimal text of an IPv4 socket address; empty for anything else.
    static std::string convertToIp(const std::vector<std::uint8_t>& address);

    void serviceDidResolve(platform::DiscoveredService& service) override;
    void serviceDidNotResolve(platform::DiscoveredService& service) override;

private:
    bool release(platform::DiscoveredService& service);

    HPScanMDNS* m_mdns;
    int m_services{ 0 };
    std::vector<std::shared_ptr<platform::DiscoveredService>> m_held;
};

}  // namespace folivan
