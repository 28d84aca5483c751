/*
 * Adds up the changes in the angle of the line between two fingers. touchesBegan takes the
 * starting angle once the second finger is down, and touchesMoved adds each change to m_turned.
 * m_rotation, the value callers read, follows that sum only once the start angle is reached.
 */
#include "platform/ui/RotationGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace platform {

double RotationGestureRecognizer::currentAngle() const {
    Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::touchesBegan(const std::vector<Touch*>&, const Event& event) {
    if (numberOfTouches() > 2) {
        fail();
        return;
    }
    if (numberOfTouches() == 2) {
        m_lastAngle = currentAngle();
        m_turned = 0;
    }
    m_previousTime = event.timestamp();
}

void RotationGestureRecognizer::touchesMoved(const std::vector<Touch*>&, const Event& event) {
    if (numberOfTouches() != 2) return;
    // Summed move by move, so that turns past half a revolution keep counting.
    double angle = currentAngle();
    // The remainder brings the step into half a turn either way: going from 3.1 to -3.1 radians
    // counts as about 0.083, not -6.2.
    m_turned += std::remainder(angle - m_lastAngle, 2 * M_PI);
    m_lastAngle = angle;
    double turned = m_turned;
    double elapsed = event.timestamp() - m_previousTime;
    if (elapsed > 0) m_velocity = (turned - m_rotation) / elapsed;
    m_previousTime = event.timestamp();
    // Below 0.05 radians the sum grows but is not published; Began then reports all of it.
    if (state() == State::Possible && std::fabs(turned) < startAngle) return;
    m_rotation = turned;
    setState(state() == State::Possible ? State::Began : State::Changed);
}

void RotationGestureRecognizer::touchesEnded(const std::vector<Touch*>&, const Event&) {
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        fail();
}

void RotationGestureRecognizer::setRotation(double rotation) {
    // Takes the angle afresh, so turning before this call does not count on top of the value set.
    if (numberOfTouches() == 2) m_lastAngle = currentAngle();
    m_turned = rotation;
    m_rotation = rotation;
}

void RotationGestureRecognizer::didReset() {
    m_rotation = 0;
    m_turned = 0;
    m_velocity = 0;
}

}  // namespace platform
