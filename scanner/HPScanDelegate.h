#pragma once
// The listener of an HPScan engine: discovery reports, the connection, errors and the life of scan jobs.
// Every call comes on the main thread with the engine first; a job handed over is valid during the call
// (hpScanJobDiscarded: it is freed right after). Not owned by the engine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "scanner/HPScanElements.h"
#include "scanner/HPScanJob.h"

namespace folivan {

class HPScan;

class HPScanDelegate {
public:
    virtual ~HPScanDelegate() = default;
    // A scanner found (host and address given) or gone (neither).
    virtual void hpScanDevice(HPScan*, const std::optional<std::string>& /*host*/,
                              const std::string& /*name*/, const std::optional<std::string>& /*ip*/) {}
    virtual void hpScanDidStopDeviceLookup(HPScan*) {}
    virtual void hpScanConnected(HPScan*, bool /*connected*/) {}
    virtual void hpScanError(HPScan*, int /*error*/, const std::string& /*readableError*/) {}
    virtual void hpScanJobResponse(HPScan*, HPScanJob*) {}
    // A retrieve reply's DIME message starts: its records follow as hpScanJobGet calls.
    virtual void hpScanJobMessageBegin(HPScan*, HPScanJob*) {}
    // One DIME record of an image; isEnd is false while more data of the same item follows.
    virtual void hpScanJobGet(HPScan*, HPScanJob*, const char* /*type*/, const std::uint8_t* /*data*/,
                              size_t /*size*/, bool /*isEnd*/) {}
    virtual void hpScanJobCancel(HPScan*, HPScanJob*) {}
    virtual void hpScanJobComplete(HPScan*, HPScanJob*) {}
    virtual void hpScanJobDiscarded(HPScan*, HPScanJob*) {}
    virtual void hpScanScannerElements(HPScan*, const HPScanElements*) {}
    virtual void hpScanDumpData(HPScan*, const void* /*object*/) {}
};

}  // namespace folivan
