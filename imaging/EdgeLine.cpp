/*
 * Supplies a side's fallback line, the best-first ordering of lines and their printed form.
 */
#include "imaging/EdgeLine.h"

#include "platform/foundation/Format.h"

namespace folivan {

EdgeLine EdgeLine::defaultLine(int lowLim, int highLim) {
    // Limits 10 and 21 give coef 15.5, the half kept.
    return EdgeLine{.slope = 0, .coef = static_cast<float>((lowLim + highLim) * 0.5), .value = 1.0f};
}

int EdgeLine::compare(const EdgeLine& other) const {
    if (value > other.value) return -1;
    return value < other.value ? 1 : 0;
}

std::string EdgeLine::description() const {
    return platform::format("Line %.3f*v + %.0f (%.0f)", slope, coef, value);
}

}  // namespace folivan
