/*
 * Wraps the list's devices as import menu entries, skipping null ones because an entry uses its
 * device unchecked, and opens a scanner's screen with the strings its device holds at that moment.
 */
#include "scanner/ImportScanDevice.h"

#include "scanner/ScannerCell.h"

namespace folivan {

std::vector<std::shared_ptr<ImportScanner>> ImportScanDevice::importScanners(
    const std::vector<std::shared_ptr<ScanDevice>>& devices) {
    std::vector<std::shared_ptr<ImportScanner>> scanners;
    for (const auto& device : devices)
        if (device) scanners.push_back(std::make_shared<ImportScanDevice>(device));
    return scanners;
}

std::shared_ptr<platform::ViewController> ImportScanDevice::scannerScreen(const std::string& documentUUID) {
    auto screen = std::make_shared<ScannerCell>(m_device->name(), m_device->host(), m_device->ip());
    screen->setDocumentUUID(documentUUID);
    return screen;
}

}  // namespace folivan
