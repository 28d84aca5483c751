/*
 * Stores the mark before telling the master, if it still exists, so deviceChanged finds the new
 * value.
 */
#include "scanner/ScanDevice.h"

#include "scanner/ScanLookup.h"

namespace folivan {

void ScanDevice::setNew(bool isNew) {
    m_new = isNew;
    if (auto master = m_master.lock()) master->deviceChanged(this);
}

}  // namespace folivan
