#pragma once
// The application-wide list of network scanners: its own engine browses for them for the life of the
// process, one ScanDevice per announced name in order of discovery, at most maxDevices; when discovery
// stops the list empties and browsing starts again 5 seconds later. instance() may be asked for from
// any thread; everything else runs on the main thread. The shared instance is never released.

#include <memory>
#include <string>
#include <vector>

#include "scanner/HPScanDelegate.h"
#include "scanner/ScanLookupProtocol.h"

namespace platform {
class Image;
}

namespace folivan {

class HPScan;
class ScanDevice;

class ScanLookup : public HPScanDelegate, public std::enable_shared_from_this<ScanLookup> {
public:
    static constexpr double restartDelaySeconds = 5.0;
    static constexpr size_t maxDevices = 64;

    static std::shared_ptr<ScanLookup> instance();
    // The marker the library screens put on their import button while the list is not empty.
    static std::shared_ptr<const platform::Image> getDot();

    // Starts looking at once (on the main loop when made on another thread); tests make their own.
    ScanLookup();
    ~ScanLookup() override;

    void lookup();
    const std::vector<std::shared_ptr<ScanDevice>>& devices() const { return m_scanDevices; }
    void deviceChanged(ScanDevice* device);
    bool isLooking() const { return m_isLooking; }
    HPScan* engine() const { return m_hpScan.get(); }

    std::shared_ptr<ScanLookupProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<ScanLookupProtocol>& delegate) { m_delegate = delegate; }

    void hpScanDevice(HPScan*, const std::optional<std::string>& host, const std::string& name,
                      const std::optional<std::string>& ip) override;
    void hpScanDidStopDeviceLookup(HPScan*) override;
    void hpScanConnected(HPScan*, bool connected) override;
    void hpScanError(HPScan*, int error, const std::string& readableError) override;
    void hpScanJobResponse(HPScan*, HPScanJob*) override;
    void hpScanJobGet(HPScan*, HPScanJob*, const char* type, const std::uint8_t* data, size_t size,
                      bool isEnd) override;
    void hpScanJobCancel(HPScan*, HPScanJob*) override;
    void hpScanJobComplete(HPScan*, HPScanJob*) override;
    void hpScanJobDiscarded(HPScan*, HPScanJob*) override;
    void hpScanScannerElements(HPScan*, const HPScanElements*) override;

private:
    void start();
    void tellDelegate();

    std::unique_ptr<HPScan> m_hpScan;
    std::vector<std::shared_ptr<ScanDevice>> m_scanDevices;
    bool m_isLooking{ false };
    std::weak_ptr<ScanLookupProtocol> m_delegate;
    std::shared_ptr<bool> m_alive{ std::make_shared<bool>(true) };
};

}  // namespace folivan
