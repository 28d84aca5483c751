#pragma once
// The main screen as the device profile describes it: its bounds in points (portrait) and its scale.
// A plain value; read it on the main thread.

#include <optional>

#include "platform/graphics/Geometry.h"

namespace platform {

class Screen {
public:
    // The main screen, or nothing when the device has none.
    static std::optional<Screen> main();

    Rect bounds() const { return m_bounds; }
    double scale() const { return m_scale; }

private:
    Screen(Rect bounds, double scale) : m_bounds(bounds), m_scale(scale) {}

    Rect m_bounds;
    double m_scale;
};

}  // namespace platform
