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
    if (numberOfTouches() == 2) m_startAngle = currentAngle();
    m_previousTime = event.timestamp();
}

void RotationGestureRecognizer::touchesMoved(const std::vector<Touch*>&, const Event& event) {
    if (numberOfTouches() != 2) return;
    double turned = std::remainder(currentAngle() - m_startAngle, 2 * M_PI);
    double elapsed = event.timestamp() - m_previousTime;
    if (elapsed > 0) m_velocity = (turned - m_rotation) / elapsed;
    m_previousTime = event.timestamp();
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
    m_startAngle = numberOfTouches() == 2 ? currentAngle() - rotation : m_startAngle;
    m_rotation = rotation;
}

void RotationGestureRecognizer::didReset() {
    m_rotation = 0;
    m_velocity = 0;
}

}  // namespace platform
