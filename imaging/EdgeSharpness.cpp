#include "imaging/EdgeSharpness.h"

#include <algorithm>
#include <cmath>

namespace folivan {

namespace {

// Beside a ramp's steepest part the light still changes at this share of its steepest rate; beside a
// border, blurred as a lens draws it, hardly at all.
constexpr float kRampSpread = 0.35f;

}  // namespace

int EdgeSharpness::stepSpan(int width, int height) {
    return std::max(4, static_cast<int>(std::lround(std::min(width, height) / 200.0)));
}

bool EdgeSharpness::isRamp(std::span<const float> profile, int span, Carried carried) {
    const int n = static_cast<int>(profile.size());
    auto change = [&](int i) { return profile[i + span] - profile[i]; };
    // Onward, the span right after the steepest may still hold the rest of a blurred border.
    const int onward = carried == Carried::Onward ? 2 * span : span;
    int steepest = -1;
    for (int i = span; i + onward + span < n; ++i)
        if (steepest < 0 || std::fabs(change(i)) > std::fabs(change(steepest))) steepest = i;
    if (steepest < 0) return false;
    const float peak = change(steepest);
    if (peak == 0) return false;
    return change(steepest + onward) / peak >= kRampSpread &&
           (carried == Carried::Onward || change(steepest - span) / peak >= kRampSpread);
}

}  // namespace folivan
