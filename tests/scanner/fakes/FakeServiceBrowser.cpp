/*
 * Stands in for the network side of service discovery, with the test calling found(), removed(),
 * notStarted() or stopped() to report events to the listener. These report within the call, while
 * stop() reports later from the run loop. The factory set by install() creates the browsers, and a
 * file-wide pointer lets the test reach the newest one.
 */
#include "FakeServiceBrowser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/RunLoop.h"

namespace folivan::testing {
namespace {

FakeServiceBrowser* newest = nullptr;
int browsersMade = 0;

template <class Address>
std::vector<std::uint8_t> bytesOf(const Address& address) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof address);
}

}  // namespace

// Gives the raw bytes of a sockaddr_in, with the port left at zero.
std::vector<std::uint8_t> FakeService::ipv4(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return bytesOf(address);
}

std::vector<std::uint8_t> FakeService::ipv6(const char* text) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return bytesOf(address);
}

void FakeServiceBrowser::install() {
    browsersMade = 0;
    platform::ServiceBrowser::setFactory([] { return std::make_unique<FakeServiceBrowser>(); });
}

void FakeServiceBrowser::uninstall() { platform::ServiceBrowser::setFactory(nullptr); }

FakeServiceBrowser* FakeServiceBrowser::current() { return newest; }

int FakeServiceBrowser::made() { return browsersMade; }

FakeServiceBrowser::FakeServiceBrowser() {
    newest = this;
    ++browsersMade;
}

// Tells a report still queued by stop() that the browser is gone. Destroying an older browser
// leaves current() as it is.
FakeServiceBrowser::~FakeServiceBrowser() {
    *m_alive = false;
    if (newest == this) newest = nullptr;
}

void FakeServiceBrowser::search(const std::string& type, const std::string&) {
    m_type = type;
    m_searching = true;
    noteSearchStarted(true);
}

void FakeServiceBrowser::stop() {
    // Repeated stops yield one report.
    if (!m_searching) return;
    m_searching = false;
    // The browser may be destroyed before this runs, so the shared flag is tested before any
    // member is touched.
    platform::RunLoop::current().perform([this, alive = m_alive] {
        if (*alive && listener()) listener()->didStopSearch(*this);
    });
}

std::shared_ptr<FakeService> FakeServiceBrowser::found(const std::string& name, bool moreComing) {
    auto service = std::make_shared<FakeService>(name, "_scanner._tcp", "local.");
    m_services.push_back(service);
    if (listener()) listener()->didFindService(*this, service, moreComing);
    return service;
}

void FakeServiceBrowser::removed(const std::string& name) {
    auto found =
        std::find_if(m_services.begin(), m_services.end(), [&](const auto& s) { return s->name() == name; });
    // An unknown name gets a new service object, so the listener still hears of the removal. The
    // pointer is copied before the erase, which invalidates the iterator.
    auto service =
        found != m_services.end() ? *found : std::make_shared<FakeService>(name, "_scanner._tcp", "local.");
    if (found != m_services.end()) m_services.erase(found);
    if (listener()) listener()->didRemoveService(*this, service, false);
}

void FakeServiceBrowser::notStarted() {
    m_searching = false;
    noteSearchStarted(false);
    if (listener()) listener()->didNotSearch(*this);
}

void FakeServiceBrowser::stopped() {
    m_searching = false;
    if (listener()) listener()->didStopSearch(*this);
}

}  // namespace folivan::testing
