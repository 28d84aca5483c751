/*
 * Measures distances and line parameters from integer pixel positions in single precision.
 */
#include "imaging/Npoint.h"

#include <cmath>

namespace folivan {

std::shared_ptr<Npoint> Npoint::pointWithX(int x, int y) { return std::make_shared<Npoint>(x, y); }

float Npoint::distanceToX(float x, float y) const {
    float dx = static_cast<float>(m_x) - x;
    float dy = static_cast<float>(m_y) - y;
    return std::sqrt(dy * dy + dx * dx);
}

float Npoint::computeSlopeToPoint(const Npoint& p) const {
    // Both differences are cast before dividing, so (0,0) to (2,1) gives 0.5 where integer
    // division would give 0.
    return static_cast<float>(p.m_y - m_y) / static_cast<float>(p.m_x - m_x);
}

float Npoint::computeYInterceptForSlope(float slope) const {
    return static_cast<float>(m_y) - slope * static_cast<float>(m_x);
}

}  // namespace folivan
