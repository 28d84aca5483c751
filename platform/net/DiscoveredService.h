#pragma once
// One service announced on the local network (DNS-SD): its name, type and domain as browsed, and after a
// resolution its host name and socket addresses. Reports to one listener on the run loop of the thread
// that resolves it; shared between its browser and whoever resolves it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

class DiscoveredService;

class DiscoveredServiceListener {
public:
    virtual ~DiscoveredServiceListener() = default;
    virtual void serviceDidResolve(DiscoveredService&) {}
    // Also after the resolution's time-out or stop(). Exactly one of the two ends each resolution.
    virtual void serviceDidNotResolve(DiscoveredService&) {}
};

class DiscoveredService : public std::enable_shared_from_this<DiscoveredService> {
public:
    DiscoveredService(std::string name, std::string type, std::string domain)
        : m_name(std::move(name)), m_type(std::move(type)), m_domain(std::move(domain)) {}
    virtual ~DiscoveredService();
    DiscoveredService(const DiscoveredService&) = delete;
    DiscoveredService& operator=(const DiscoveredService&) = delete;

    const std::string& name() const { return m_name; }
    const std::string& type() const { return m_type; }
    const std::string& domain() const { return m_domain; }
    const std::string& hostName() const { return m_hostName; }
    // Socket addresses (the bytes of a sockaddr_in or sockaddr_in6 each), in the order resolved.
    const std::vector<std::vector<std::uint8_t>>& addresses() const { return m_addresses; }

    void setListener(DiscoveredServiceListener* listener) { m_listener = listener; }
    // Starts a resolution that fails unless it succeeds within timeout seconds. REQUIRES: the thread
    // whose run loop reports.
    void resolve(double timeout);
    // Ends a resolution in progress as failed; nothing otherwise.
    void stop();
    bool isResolving() const { return m_resolving; }

protected:
    virtual void startResolving() = 0;
    virtual void stopResolving() = 0;
    // What a backend calls when its resolution ends; ignored when none is in progress.
    void didResolve(std::string hostName, std::vector<std::vector<std::uint8_t>> addresses);
    void didNotResolve();

private:
    void finish(bool resolved);

    std::string m_name;
    std::string m_type;
    std::string m_domain;
    std::string m_hostName;
    std::vector<std::vector<std::uint8_t>> m_addresses;
    DiscoveredServiceListener* m_listener{ nullptr };
    bool m_resolving{ false };
    std::shared_ptr<Timer> m_timeout;
};

}  // namespace platform
