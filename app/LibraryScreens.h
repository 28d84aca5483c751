#pragma once
// Fills the camera screen's library seam with the real library screen, whose own neighbours (settings,
// page viewer) are the ones the camera was given, whose import menu offers the scanner list's devices,
// and whose search forgives recognition slips and reads the pages' recognised text. Main thread, at
// launch.

#include <memory>

#include "capture/CameraNeighbours.h"

namespace folivan {

class ScanLookup;

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours,
                                   std::shared_ptr<ScanLookup> scanners = nullptr);

}  // namespace folivan
