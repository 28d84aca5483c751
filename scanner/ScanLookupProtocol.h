#pragma once
// The listener of the scanner list: told on the main thread whenever the list or a device's new mark
// changes, with the list itself (which keeps changing afterwards).

#include <memory>
#include <vector>

namespace folivan {

class ScanDevice;

class ScanLookupProtocol {
public:
    virtual ~ScanLookupProtocol() = default;
    virtual void updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) = 0;
};

}  // namespace folivan
