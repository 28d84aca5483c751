/*
 * Keeps a list of scanners current from the engine's announcements and passes changes to one
 * weakly held listener. Construction leads to start(), which makes the engine, registers as its
 * delegate and begins a look-up; hpScanDevice then adds or removes entries by name, and the end of
 * a look-up empties the list and schedules another. m_isLooking keeps look-ups from overlapping.
 * Connection, error and job reports are only logged.
 */
#include "scanner/ScanLookup.h"

#include "core/Log.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/BundleImage.h"
#include "scanner/HPScan.h"
#include "scanner/ScanDevice.h"

namespace folivan {

std::shared_ptr<ScanLookup> ScanLookup::instance() {
    static auto* shared = new std::shared_ptr<ScanLookup>(std::make_shared<ScanLookup>());
    return *shared;
}

std::shared_ptr<const platform::Image> ScanLookup::getDot() {
    return platform::BundleImage::named("ball_xblue");
}

ScanLookup::ScanLookup() {
    if (platform::Thread::isMainThread()) {
        start();
    } else {
        // The engine browses on the main run loop, so it is made there.
        platform::RunLoop::main().perform([this, alive = m_alive] {
            // weak_from_this() is still empty while the constructor runs, so the block carries the
            // bare pointer and a copy of the shared flag, and must read the flag before touching
            // the object.
            if (*alive) start();
        });
    }
}

ScanLookup::~ScanLookup() {
    *m_alive = false;
    // The engine was given a bare pointer to this object, so it is taken back before the members
    // are destroyed.
    if (m_hpScan) m_hpScan->setDelegate(nullptr);
}

void ScanLookup::start() {
    m_hpScan = std::make_unique<HPScan>();
    KES_LOG("HPSCAN instance init");
    m_hpScan->setDelegate(this);
    lookup();
}

void ScanLookup::lookup() {
    // Returns early while a look-up runs and also before start() has made the engine. Only
    // hpScanDidStopDeviceLookup lowers the flag again.
    if (m_isLooking || !m_hpScan) return;
    m_isLooking = true;
    KES_LOG("HPSCAN Start device lookup.");
    m_hpScan->deviceLookup();
}

void ScanLookup::deviceChanged(ScanDevice*) { tellDelegate(); }

void ScanLookup::tellDelegate() {
    if (auto listener = m_delegate.lock()) listener->updateDevices(m_scanDevices);
}

void ScanLookup::hpScanDevice(HPScan*, const std::optional<std::string>& host, const std::string& name,
                              const std::optional<std::string>& ip) {
    // Announced texts come from any host on the network: only ever log arguments, never a format.
    KES_LOG("HPSCAN Device: %@ [%@] (%@)", name, host.value_or(""), ip.value_or(""));
    // An announcement with a host adds a device; one without a host withdraws it. The name is the
    // key: a repeated name is ignored and the first entry keeps its host and address.
    if (host) {
        for (const auto& device : m_scanDevices)
            if (device->name() == name) return;
        if (m_scanDevices.size() >= maxDevices) return;
        auto device = std::make_shared<ScanDevice>(name, *host, ip.value_or(""));
        m_scanDevices.push_back(device);
        device->setNew(true);
        // A weak reference, so that list and device do not keep each other alive.
        device->setMaster(weak_from_this());
        tellDelegate();
        return;
    }
    std::erase_if(m_scanDevices, [&](const auto& device) { return device->name() == name; });
    tellDelegate();
}

void ScanLookup::hpScanDidStopDeviceLookup(HPScan*) {
    KES_LOG("HPScan Device lookup stopped.");
    // Must fall before the restart, or lookup() would return at once and browsing would never
    // resume.
    m_isLooking = false;
    m_scanDevices.clear();
    tellDelegate();
    platform::RunLoop::main().schedule(restartDelaySeconds, false,
                                       [weak = weak_from_this(), alive = m_alive] {
                                           if (!*alive) return;
                                           if (auto self = weak.lock()) self->lookup();
                                       });
}

void ScanLookup::hpScanConnected(HPScan*, bool connected) {
    KES_LOG("HPSCAN Connected: %d", connected ? 1 : 0);
}

void ScanLookup::hpScanError(HPScan*, int error, const std::string& readableError) {
    KES_LOG("HPSCAN Error [%d]: %@", error, readableError);
}

void ScanLookup::hpScanJobResponse(HPScan*, HPScanJob*) { KES_LOG("HPSCAN Job response"); }

void ScanLookup::hpScanJobGet(HPScan*, HPScanJob*, const char*, const std::uint8_t*, size_t size, bool) {
    KES_LOG("HPSCAN Job get: %u bytes", static_cast<unsigned>(size));
}

void ScanLookup::hpScanJobCancel(HPScan*, HPScanJob*) { KES_LOG("HPSCAN Job cancel"); }

void ScanLookup::hpScanJobComplete(HPScan*, HPScanJob*) { KES_LOG("HPSCAN Job complete"); }

void ScanLookup::hpScanJobDiscarded(HPScan*, HPScanJob*) { KES_LOG("HPSCAN Job discarded"); }

void ScanLookup::hpScanScannerElements(HPScan*, const HPScanElements*) { KES_LOG("HPSCAN Scanner elements"); }

}  // namespace folivan
