#pragma once
// A colour of the view layer: red, green, blue and alpha between 0 and 1. A plain value.

#include <string>

namespace platform {

struct Color {
    double red{ 0 };
    double green{ 0 };
    double blue{ 0 };
    double alpha{ 0 };

    static Color white(double white = 1.0, double alpha = 1.0) { return { white, white, white, alpha }; }
    static Color black() { return { 0, 0, 0, 1 }; }
    static Color clear() { return {}; }
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color gray() { return white(0.5); }
    static Color darkGray() { return white(1.0 / 3.0); }

    Color withAlpha(double a) const { return { red, green, blue, a }; }
    bool isClear() const { return alpha <= 0; }
    // How light the colour looks, from 0 (black) to 1 (white), alpha aside: the relative luminance of
    // its sRGB components.
    double luminance() const;
    std::string description() const;

    bool operator==(const Color&) const = default;
};

}  // namespace platform
