/*
 * Judges a touch sequence as a tap: too many fingers or too much movement fails it at once, while
 * the check of finger and tap counts waits for the last lift.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/ui/Touch.h"

namespace platform {

void TapGestureRecognizer::touchesBegan(const std::vector<Touch*>&, const Event&) {
    if (numberOfTouches() > static_cast<size_t>(m_numberOfTouchesRequired)) fail();
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches, const Event&) {
    for (Touch* touch : touches)
        if (touch->distanceMoved() > allowedMovement) fail();
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches, const Event&) {
    m_lifted += touches.size();
    // With two fingers down, the first lift makes m_lifted 1 and returns; the second makes it 2
    // and decides.
    if (m_lifted < numberOfTouches()) return;
    bool enoughFingers = numberOfTouches() == static_cast<size_t>(m_numberOfTouchesRequired);
    bool rightTap = !touches.empty() && touches.front()->tapCount() == m_numberOfTapsRequired;
    if (enoughFingers && rightTap)
        setState(State::Ended);
    else
        fail();
}

}  // namespace platform
