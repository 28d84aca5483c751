#pragma once
// Browses the local network for DNS-SD services of one type, reporting each service found or gone and
// the end of the search to one listener on the run loop of the thread that started it. make() gives the
// backend in use: whatever a test installed, the services the environment lists (ListedServiceBrowser),
// or avahi-client. Owned by its user.

#include <functional>
#include <memory>
#include <string>

#include "platform/net/DiscoveredService.h"

namespace platform {

class ServiceBrowser;

class ServiceBrowserListener {
public:
    virtual ~ServiceBrowserListener() = default;
    virtual void didFindService(ServiceBrowser&, const std::shared_ptr<DiscoveredService>&,
                                bool /*moreComing*/) {}
    virtual void didRemoveService(ServiceBrowser&, const std::shared_ptr<DiscoveredService>&,
                                  bool /*moreComing*/) {}
    // The search could not start (no daemon, for instance).
    virtual void didNotSearch(ServiceBrowser&) {}
    virtual void didStopSearch(ServiceBrowser&) {}
};

class ServiceBrowser {
public:
    using Factory = std::function<std::unique_ptr<ServiceBrowser>()>;

    static std::unique_ptr<ServiceBrowser> make();
    // Replaces the backend for browsers made afterwards; an empty factory brings avahi back.
    static void setFactory(Factory factory);

    virtual ~ServiceBrowser() = default;
    void setListener(ServiceBrowserListener* listener) { m_listener = listener; }
    ServiceBrowserListener* listener() const { return m_listener; }

    // REQUIRES: the thread whose run loop is to report. Outcomes never come from inside the call.
    virtual void search(const std::string& type, const std::string& domain) = 0;
    // Ends the search; the listener hears didStopSearch when one was running.
    virtual void stop() = 0;

    // False once the latest search on this machine could not start (no discovery daemon), until one
    // starts again: screens that list what was found say then why nothing can be.
    static bool canSearch();

protected:
    // Backends tell whether a search they were asked for started.
    static void noteSearchStarted(bool started);

private:
    ServiceBrowserListener* m_listener{ nullptr };
};

}  // namespace platform
