#pragma once
// The interface layout "StillCameraPicker": the camera screen's views, their places at the screen's size
// and the outlets and actions it connects to its owner. Registered once, main thread.

#include <any>
#include <memory>
#include <vector>

namespace platform {
class View;
}

namespace folivan {

class StillCameraPickerLayout {
public:
    static void registerLayout();

private:
    // owner: the StillCameraPicker* whose outlets are filled.
    static std::vector<std::shared_ptr<platform::View>> build(const std::any& owner);
};

}  // namespace folivan
