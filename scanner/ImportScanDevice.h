#pragma once
// A scanner of the scanner list as the import menu takes it: the device's strings and new mark (clearing
// it has the list deliver its devices again), and the device's screen. Main thread; the menu and the
// list share the device.

#include <memory>
#include <vector>

#include "capture/ImportScanner.h"
#include "scanner/ScanDevice.h"

namespace folivan {

class ImportScanDevice : public ImportScanner {
public:
    explicit ImportScanDevice(std::shared_ptr<ScanDevice> device) : m_device(std::move(device)) {}
    // The list's devices, in its order, for the menu's setScanDevices.
    static std::vector<std::shared_ptr<ImportScanner>> importScanners(
        const std::vector<std::shared_ptr<ScanDevice>>& devices);

    std::string name() const override { return m_device->name(); }
    std::string host() const override { return m_device->host(); }
    std::string ip() const override { return m_device->ip(); }
    bool isNew() const override { return m_device->isNew(); }
    void setNew(bool isNew) override { m_device->setNew(isNew); }
    std::shared_ptr<platform::ViewController> scannerScreen(const std::string& documentUUID) override;

private:
    std::shared_ptr<ScanDevice> m_device;
};

}  // namespace folivan
