/*
 * Describes a colour as text and measures its lightness.
 */
#include "platform/ui/Color.h"

#include <cmath>

#include "platform/foundation/Format.h"

namespace platform {

std::string Color::description() const {
    return format("rgba(%.3f, %.3f, %.3f, %.3f)", red, green, blue, alpha);
}

double Color::luminance() const {
    // Gray 0.5 lies above the threshold and becomes about 0.214; the weights below sum to 1.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

}  // namespace platform
