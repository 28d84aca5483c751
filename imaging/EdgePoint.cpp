/*
 * Ranks edge candidates by strength alone, so points at different positions with equal values
 * compare as 0.
 */
#include "imaging/EdgePoint.h"

#include "platform/foundation/Format.h"

namespace folivan {

int EdgePoint::compare(const EdgePoint& other) const {
    if (value > other.value) return -1;
    return value < other.value ? 1 : 0;
}

std::string EdgePoint::description() const { return platform::format("P<%d,%d>(%d)", x(), y(), value); }

}  // namespace folivan
