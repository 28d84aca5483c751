#pragma once
// The base of the transport and the discovery objects: the engine that owns them (master) and the
// engine's listener (delegate), neither owned. Main thread only.

#include "scanner/HPScanDelegate.h"
#include "scanner/HPScanProtocol.h"

namespace folivan {

class HPScan;

class HPScanObject {
public:
    virtual ~HPScanObject() = default;
    HPScanProtocol* master() const { return m_master; }
    void setMaster(HPScanProtocol* master) { m_master = master; }
    // The master as the engine that listeners hear from (none when the master is something else).
    HPScan* engine() const;
    HPScanDelegate* delegate() const { return m_delegate; }
    void setDelegate(HPScanDelegate* delegate) { m_delegate = delegate; }

private:
    HPScanProtocol* m_master{ nullptr };
    HPScanDelegate* m_delegate{ nullptr };
};

}  // namespace folivan
