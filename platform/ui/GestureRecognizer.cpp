/*
 * Tracks the touches of one gesture and guards the state changes that subclasses ask for. The
 * deliver methods pass events to the subclass hooks until the recogniser is finished; the hooks
 * answer through setState(), which may hold back or refuse a start and otherwise runs the targets'
 * actions. reset() must follow each touch sequence, as it alone empties the touch list and makes a
 * finished recogniser listen again.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace platform {

GestureRecognizer::GestureRecognizer(Action action) {
    // The constructor's action is filed under a null target, so removeTarget(nullptr) takes it
    // away.
    if (action) m_targets.push_back({ nullptr, std::move(action) });
}

void GestureRecognizer::addTarget(const void* target, Action action) {
    m_targets.push_back({ target, std::move(action) });
}

void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(m_targets, [target](const Target& t) { return t.target == target; });
}

Point GestureRecognizer::locationInView(const View* view) const {
    // Leaving early also avoids dividing by zero. Touches at (0, 0) and (10, 20) give (5, 10).
    if (m_touches.empty()) return {};
    Point sum;
    for (Touch* touch : m_touches) {
        Point p = touch->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    return { sum.x / m_touches.size(), sum.y / m_touches.size() };
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    return index < m_touches.size() ? m_touches[index]->locationInView(view) : Point{};
}

void GestureRecognizer::deliverBegan(const std::vector<Touch*>& touches, const Event& event) {
    if (isFinished()) return;
    // A touch is listed once however often it is delivered, and stays listed after it ends, so
    // locations can still be asked for until reset().
    for (Touch* touch : touches)
        if (std::find(m_touches.begin(), m_touches.end(), touch) == m_touches.end())
            m_touches.push_back(touch);
    touchesBegan(touches, event);
}

void GestureRecognizer::deliverMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (!isFinished()) touchesMoved(touches, event);
}

void GestureRecognizer::deliverEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!isFinished()) touchesEnded(touches, event);
}

void GestureRecognizer::deliverCancelled() {
    // A gesture already under way tells its targets it was cancelled; one that never began fails
    // silently.
    if (m_state == State::Began || m_state == State::Changed)
        setState(State::Cancelled);
    else if (!isFinished())
        m_state = State::Failed;
}

void GestureRecognizer::reset() {
    m_state = State::Possible;
    m_touches.clear();
    didReset();
}

void GestureRecognizer::setState(State state) {
    // Only the step from Possible to Began or Ended is checked; later changes of a running gesture
    // pass straight through.
    if (m_state == State::Possible && (state == State::Began || state == State::Ended)) {
        // Held back while the other still follows these touches; lost once the other has the gesture.
        if (auto other = m_requiredToFail.lock();
            other && other->numberOfTouches() > 0 && other->state() != State::Failed) {
            // If the other is still Possible, this one stays Possible too and may ask again; any
            // further state means the other won. A recogniser that was reset has no touches and
            // holds nothing back.
            if (other->state() != State::Possible) m_state = State::Failed;
            return;
        }
        auto delegate = m_delegate.lock();
        if (delegate && !delegate->gestureRecognizerShouldBegin(*this)) {
            m_state = State::Failed;
            return;
        }
    }
    m_state = state;
    if (state == State::Possible || state == State::Failed) return;
    // The loop runs over a copy, because an action may add or remove targets.
    auto targets = m_targets;
    for (auto& target : targets) target.action(*this);
}

}  // namespace platform
