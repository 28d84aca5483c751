#pragma once
// A DNS-SD backend for tests: install() makes every new ServiceBrowser one of these, and the test then
// acts out the network on the main thread: services found, resolved (host, addresses) or failing,
// removed, a search that cannot start or that stops. Stopping reports from the run loop, as a real
// backend does. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/net/ServiceBrowser.h"

namespace folivan::testing {

class FakeService : public platform::DiscoveredService {
public:
    using DiscoveredService::DiscoveredService;
    void resolveWith(const std::string& host, std::vector<std::vector<std::uint8_t>> addresses) {
        didResolve(host, std::move(addresses));
    }
    void failResolution() { didNotResolve(); }
    int resolutionsStarted() const { return m_started; }

    static std::vector<std::uint8_t> ipv4(const char* text);
    static std::vector<std::uint8_t> ipv6(const char* text);

protected:
    void startResolving() override { ++m_started; }
    void stopResolving() override {}

private:
    int m_started{ 0 };
};

class FakeServiceBrowser : public platform::ServiceBrowser {
public:
    // Installs the fake for browsers made from now on; uninstall() brings the real backend back.
    static void install();
    static void uninstall();
    // The newest fake browser still alive, or none.
    static FakeServiceBrowser* current();
    static int made();

    FakeServiceBrowser();
    ~FakeServiceBrowser() override;

    void search(const std::string& type, const std::string& domain) override;
    void stop() override;
    bool searching() const { return m_searching; }
    const std::string& type() const { return m_type; }

    std::shared_ptr<FakeService> found(const std::string& name, bool moreComing = false);
    void removed(const std::string& name);
    void notStarted();
    void stopped();

private:
    std::vector<std::shared_ptr<FakeService>> m_services;
    bool m_searching{ false };
    std::string m_type;
    std::shared_ptr<bool> m_alive{ std::make_shared<bool>(true) };
};

}  // namespace folivan::testing
