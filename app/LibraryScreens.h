#pragma once
// Fills the camera screen's library and settings seams with the real screens: the settings screen signs
// in to Google Drive and links Dropbox through their clients; the library's page viewer is the one the
// camera was given, its import menu offers the scanner list's devices, its "More" shows the app list, and
// its search forgives recognition slips and reads the pages' recognised text. Main thread, at launch.

#include <memory>

#include "capture/CameraNeighbours.h"

namespace folivan {

class ScanLookup;

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours,
                                   std::shared_ptr<ScanLookup> scanners = nullptr);

}  // namespace folivan
