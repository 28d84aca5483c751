#pragma once
// Tells a page's border from a change of light along the brightness profile that crosses it: a border
// is a step, made within a few pixels (as sharp as the lens draws it) with the paper flat beside it,
// where the penumbra of a shadow or a light's fall-off is a ramp whose slope carries on either side of
// its steepest part. Shared by the page's region and the check of the outline's sides; pure functions.

#include <span>

namespace folivan {

class EdgeSharpness {
public:
    // The widest a page's border can be drawn in a picture of this size, in pixels: half a percent of
    // its shorter side, and no fewer than four.
    static int stepSpan(int width, int height);

    // Where a ramp must carry on: a change of light between two cells of paper does so both ways; one
    // into the paper inside an outline's side does so onward, into the paper, whatever the ground
    // outside does.
    enum class Carried { BothWays, Onward };

    // Whether the profile's steepest change over span samples goes on, in the same direction and at a
    // good share of its rate, over the span after it (onward, the span after that, as a blurred border
    // may reach into the next span) and, both ways, the span before it. The steepest change is looked
    // for where both of those lie within the profile.
    static bool isRamp(std::span<const float> profile, int span, Carried carried);
};

}  // namespace folivan
