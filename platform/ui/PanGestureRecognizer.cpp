/*
 * Tracks the fingers' location in window coordinates and turns it into drag states, a translation
 * and a velocity. touchesBegan sets the origin and the previous location that touchesMoved
 * measures against, so it has to come first. Callers get the translation and velocity through
 * scaled, which converts them to a view's scale only when they are read.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace platform {
namespace {

// Converts both ends of the vector and subtracts, so the view's position cancels out and only its
// scale and rotation count. For a view at (100, 50) drawn at twice its size, (20, 0) in the window
// becomes (-40, -25) less (-50, -25), which is (10, 0).
Point scaled(Point windowVector, const View* view) {
    if (!view) return windowVector;
    Point zero = view->convertPointFrom({ 0, 0 }, nullptr);
    Point moved = view->convertPointFrom(windowVector, nullptr);
    return { moved.x - zero.x, moved.y - zero.y };
}

}  // namespace

bool PanGestureRecognizer::touchCountAllowed() const {
    return numberOfTouches() >= m_minimumNumberOfTouches && numberOfTouches() <= m_maximumNumberOfTouches;
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch*>&, const Event& event) {
    if (numberOfTouches() > m_maximumNumberOfTouches) {
        if (state() == State::Possible)
            fail();
        else
            setState(State::Cancelled);
        return;
    }
    m_origin = m_previous = locationInView(nullptr);
    m_previousTime = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch*>&, const Event& event) {
    Point now = locationInView(nullptr);
    double elapsed = event.timestamp() - m_previousTime;
    // Two events with the same timestamp keep the earlier velocity, as there is no time to divide
    // by.
    if (elapsed > 0) m_velocity = { (now.x - m_previous.x) / elapsed, (now.y - m_previous.y) / elapsed };
    m_previous = now;
    m_previousTime = event.timestamp();
    if (state() == State::Possible) {
        // The origin stays put while waiting, so the translation at Began already includes the
        // first 10 points.
        if (!touchCountAllowed() || std::hypot(now.x - m_origin.x, now.y - m_origin.y) < startDistance)
            return;
        setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch*>&, const Event&) {
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        fail();
}

void PanGestureRecognizer::didReset() { m_velocity = {}; }

Point PanGestureRecognizer::translationInView(const View* view) const {
    // With no finger left, the last known location stands in for the current one.
    Point now = numberOfTouches() ? locationInView(nullptr) : m_previous;
    return scaled({ now.x - m_origin.x, now.y - m_origin.y }, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    Point inWindow = scaled(translation, view);
    Point now = locationInView(nullptr);
    // A zero translation puts the origin under the fingers, so counting restarts from there.
    m_origin = { now.x - inWindow.x, now.y - inWindow.y };
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return scaled(m_velocity, view); }

}  // namespace platform
