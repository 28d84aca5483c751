#pragma once
// Stand-ins for the library screen and the settings screen that the camera screen opens, for tests of the
// camera alone: plain titled screens that record what the camera asked of them. The camera's "View
// document" has no stand-in: the library screens give it the real page flip book.
// Main thread; owned by whoever shows them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CameraNeighbours.h"

namespace folivan {

class CameraStandIns {
public:
    // The camera's neighbours made of stand-ins; the job counts are left empty.
    static CameraNeighbours neighbours();
    // Every call the stand-ins received, in order ("setPreset nil", "initWithPage <uuid>"...).
    static std::vector<std::string> calls();
    static void clearCalls();
};

}  // namespace folivan
