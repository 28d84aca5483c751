#pragma once
// Browses the local network for scanners ("_scanner._tcp" in "local.") and reports them to the engine's
// listener through its resolver. A search that ends while resolutions are still running reports its end
// when the last one finishes, so the listener always hears it. Main thread; owned by the engine.

#include <memory>

#include "platform/net/ServiceBrowser.h"
#include "scanner/HPScanObject.h"

namespace folivan {

class HPScanMDNSResolver;

class HPScanMDNS : public HPScanObject, public platform::ServiceBrowserListener {
public:
    HPScanMDNS();
    ~HPScanMDNS() override;

    void browse();
    // Stops the browser once no resolution is in progress (the last one to end stops it otherwise).
    void stop();
    bool isActive() const { return m_isActive; }
    void cleanup();

    // Called by the resolver whenever a resolution has ended.
    void resolutionEnded();

    void didFindService(platform::ServiceBrowser&,
                        const std::shared_ptr<platform::DiscoveredService>& service,
                        bool moreComing) override;
    void didRemoveService(platform::ServiceBrowser&,
                          const std::shared_ptr<platform::DiscoveredService>& service,
                          bool moreComing) override;
    void didNotSearch(platform::ServiceBrowser&) override;
    void didStopSearch(platform::ServiceBrowser&) override;

    HPScanMDNSResolver* resolver() const { return m_resolver.get(); }

private:
    void searchEnded();

    std::unique_ptr<platform::ServiceBrowser> m_browser;
    std::unique_ptr<HPScanMDNSResolver> m_resolver;
    bool m_isActive{ false };
    bool m_endPending{ false };
};

}  // namespace folivan
