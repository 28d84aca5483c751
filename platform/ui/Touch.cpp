/*
 * Tracks a finger in window coordinates and converts to a view's only when asked.
 */
#include "platform/ui/Touch.h"

#include <cmath>

#include "platform/ui/View.h"

namespace platform {

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFrom(m_previousLocation, nullptr) : m_previousLocation;
}

double Touch::distanceMoved() const {
    // Straight-line distance from the start, not path length: a finger that returns reads 0.
    return std::hypot(m_location.x - m_startLocation.x, m_location.y - m_startLocation.y);
}

void Touch::update(Phase phase, Point location, double timestamp) {
    // Must come before m_location is overwritten, or both points would be equal.
    m_previousLocation = m_location;
    m_location = location;
    m_phase = phase;
    m_timestamp = timestamp;
}

}  // namespace platform
