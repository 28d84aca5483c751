/*
 * Forwards what the service browser finds to the resolver, and what it loses straight to the
 * listener. browse() drops the previous browser and resolver before it starts new ones. stop() and
 * the end of a search both wait for running resolutions: the resolver calls resolutionEnded() as
 * each one ends, and the last of these calls stops the browser or delivers the postponed end.
 */
#include "scanner/HPScanMDNS.h"

#include "scanner/HPScanMDNSResolver.h"

namespace folivan {

HPScanMDNS::HPScanMDNS() = default;

HPScanMDNS::~HPScanMDNS() { cleanup(); }

void HPScanMDNS::browse() {
    cleanup();
    m_browser = platform::ServiceBrowser::make();
    m_resolver = std::make_unique<HPScanMDNSResolver>(this);
    m_browser->setListener(this);
    m_resolver->setMaster(master());
    m_resolver->setDelegate(delegate());
    m_isActive = true;
    m_endPending = false;
    m_browser->search("_scanner._tcp", "local.");
}

void HPScanMDNS::stop() {
    m_isActive = false;
    if (m_browser && !(m_resolver && m_resolver->isActive())) m_browser->stop();
}

void HPScanMDNS::cleanup() {
    if (m_browser) {
        // The listener is cleared first, so stopping the browser here reports no end of search to
        // this object.
        m_browser->setListener(nullptr);
        m_browser->stop();
    }
    m_resolver.reset();
    m_browser.reset();
    m_endPending = false;
}

void HPScanMDNS::resolutionEnded() {
    // An earlier stop() leaves the browser running while a resolution is active; this repeated
    // call stops it after the last one.
    if (!m_isActive) stop();
    if (m_endPending && !(m_resolver && m_resolver->isActive())) {
        m_endPending = false;
        if (delegate()) delegate()->hpScanDidStopDeviceLookup(engine());
    }
}

void HPScanMDNS::didFindService(platform::ServiceBrowser&,
                                const std::shared_ptr<platform::DiscoveredService>& service, bool) {
    if (m_browser && m_resolver) m_resolver->resolve(service);
}

void HPScanMDNS::didRemoveService(platform::ServiceBrowser&,
                                  const std::shared_ptr<platform::DiscoveredService>& service, bool) {
    if (delegate()) delegate()->hpScanDevice(engine(), std::nullopt, service->name(), std::nullopt);
}

void HPScanMDNS::didNotSearch(platform::ServiceBrowser&) { searchEnded(); }

void HPScanMDNS::didStopSearch(platform::ServiceBrowser&) { searchEnded(); }

void HPScanMDNS::searchEnded() {
    if (m_resolver && m_resolver->isActive()) {
        // Reported when the last resolution ends, or the listener would never restart the lookup.
        m_endPending = true;
        return;
    }
    if (delegate()) delegate()->hpScanDidStopDeviceLookup(engine());
}

}  // namespace folivan
