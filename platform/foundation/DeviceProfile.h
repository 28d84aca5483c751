#pragma once
// What the system may ask of the hardware: the model string as "hw.machine" gives it, the system version,
// phone or tablet, and the main screen. Read once from the configuration ("device_model",
// "system_version", "device_idiom" = "phone" or "tablet", "screen_width", "screen_height" in points,
// "has_screen"), with this machine's own answers as defaults; tests set a profile of their own.

#include <optional>
#include <string>

namespace platform {

struct DeviceProfile {
    enum class Idiom { Phone = 0, Tablet = 1 };

    std::string model;
    std::string systemVersion;
    Idiom idiom { Idiom::Phone };
    // The main screen's size in points; nothing when there is no main screen.
    std::optional<std::pair<double, double>> screenSize { std::pair { 320.0, 568.0 } };
    double screenScale { 2.0 };

    static DeviceProfile current();
    static void setCurrent(const DeviceProfile& profile);
};

}  // namespace platform
