/*
 * Reads the current device profile on each call and turns its width and height into bounds at the
 * origin.
 */
#include "platform/ui/Screen.h"

#include "platform/foundation/DeviceProfile.h"

namespace platform {

std::optional<Screen> Screen::main() {
    DeviceProfile profile = DeviceProfile::current();
    if (!profile.screenSize) return std::nullopt;
    return Screen({ 0, 0, profile.screenSize->first, profile.screenSize->second }, profile.screenScale);
}

}  // namespace platform
