/*
 * Follows the first of the required fingers and decides once it has moved 50 points along its main
 * axis, failing earlier if too many fingers land or the touch ends first.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace platform {

void SwipeGestureRecognizer::touchesBegan(const std::vector<Touch*>&, const Event&) {
    if (numberOfTouches() > static_cast<size_t>(m_numberOfTouchesRequired)) fail();
}

void SwipeGestureRecognizer::touchesMoved(const std::vector<Touch*>&, const Event&) {
    if (numberOfTouches() != static_cast<size_t>(m_numberOfTouchesRequired)) return;
    Touch* touch = touches().front();
    Point now = touch->locationInView(nullptr);
    Point start = touch->startLocation();
    double dx = now.x - start.x, dy = now.y - start.y;
    bool horizontal = std::fabs(dx) >= std::fabs(dy);
    double along = horizontal ? std::fabs(dx) : std::fabs(dy);
    double across = horizontal ? std::fabs(dy) : std::fabs(dx);
    if (along < minimumDistance) return;
    unsigned moved = horizontal ? (dx > 0 ? Right : Left) : (dy > 0 ? Down : Up);
    // Drift across must stay under half the distance along: 60 right and 20 down passes as Right,
    // 60 right and 30 down fails.
    if ((m_direction & moved) && across < along / 2)
        setState(State::Ended);
    else
        fail();
}

void SwipeGestureRecognizer::touchesEnded(const std::vector<Touch*>&, const Event&) {
    if (state() == State::Possible) fail();
}

}  // namespace platform
