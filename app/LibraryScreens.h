#pragma once
// Fills the camera screen's library seam with the real library screen, whose own neighbours (settings,
// page viewer) are the ones the camera was given. Main thread, at launch.

#include "capture/CameraNeighbours.h"

namespace folivan {

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours);

}  // namespace folivan
