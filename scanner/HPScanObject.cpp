/*
 * Casts the master to the engine; null for another master.
 */
#include "scanner/HPScanObject.h"

#include "scanner/HPScan.h"

namespace folivan {

HPScan* HPScanObject::engine() const { return dynamic_cast<HPScan*>(m_master); }

}  // namespace folivan
