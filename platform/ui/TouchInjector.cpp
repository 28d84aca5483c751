/*
 * Turns taps, drags and two-finger gestures into touchesDown, touchesMove and touchesUp calls on
 * one window, each stamped by nextTime. Taps on a view or a text come down to a tap at a point,
 * while rotate and pinch give twoFingers a function that maps progress from 0 to 1 onto two
 * points. The last time is kept in m_time, so gestures made one after another on the same injector
 * carry rising times. Nothing here waits between steps.
 */
#include "platform/ui/TouchInjector.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// Synthetic fingers move a step every 16 ms of event time, whatever the clock does meanwhile.
constexpr double stepSeconds = 0.016;

// Two points on a line through centre at angle, spread apart.
std::pair<Point, Point> fingersAbout(Point centre, double angle, double spread) {
    // Half the spread goes to each side: centre (100, 100), angle 0 and spread 40 give (80, 100)
    // and (120, 100).
    Point offset{ std::cos(angle) * spread / 2, std::sin(angle) * spread / 2 };
    return { { centre.x - offset.x, centre.y - offset.y }, { centre.x + offset.x, centre.y + offset.y } };
}

}  // namespace

double TouchInjector::nextTime() {
    // Strictly rising even when the loop outruns the clock: with the clock standing at 10.000,
    // three calls give 10.000, 10.016 and 10.032.
    m_time = std::max(m_time + stepSeconds, Clock::now());
    return m_time;
}

void TouchInjector::tap(Point point, int tapCount) {
    for (int i = 1; i <= tapCount; ++i) {
        m_window.touchesDown({ point }, i, nextTime());
        m_window.touchesUp(nextTime());
    }
}

Point TouchInjector::centreOf(const View& view) { return view.convertPoint(view.bounds().centre(), nullptr); }

bool TouchInjector::tap(const View& view, int tapCount) {
    // True means that the touches were sent to the view's middle, not that this view handled them.
    if (view.window() != &m_window || !view.isVisibleInTree()) return false;
    tap(centreOf(view), tapCount);
    return true;
}

bool TouchInjector::tapText(const std::string& text) {
    auto found = m_window.findViews([&text](const View& v) {
        return v.isVisibleInTree() &&
               ((!v.accessibilityLabel().empty() && v.accessibilityLabel() == text) || v.shownText() == text);
    });
    return !found.empty() && tap(*found.front());
}

void TouchInjector::drag(Point from, Point to, int steps, bool lift) {
    steps = std::max(1, steps);
    m_window.touchesDown({ from }, 1, nextTime());
    // Starts at 1 because touchesDown has already put the finger at from. The last step has t = 1
    // and ends on to: 4 steps give t = 0.25, 0.5, 0.75 and 1.
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        m_window.touchesMove({ { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t } }, nextTime());
    }
    if (lift) m_window.touchesUp(nextTime());
}

void TouchInjector::twoFingers(const std::function<std::pair<Point, Point>(double)>& at, int steps) {
    auto points = [&](double t) {
        auto [first, second] = at(t);
        return std::vector<Point>{ first, second };
    };
    m_window.touchesDown(points(0), 1, nextTime());
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) m_window.touchesMove(points(static_cast<double>(i) / steps), nextTime());
    m_window.touchesUp(nextTime());
}

void TouchInjector::rotate(Point centre, double radius, double fromAngle, double toAngle, int steps) {
    twoFingers(
        [&](double t) { return fingersAbout(centre, fromAngle + (toAngle - fromAngle) * t, 2 * radius); },
        steps);
}

void TouchInjector::pinch(Point centre, double fromSpread, double toSpread, int steps, double angle) {
    twoFingers(
        [&](double t) { return fingersAbout(centre, angle, fromSpread + (toSpread - fromSpread) * t); },
        steps);
}

}  // namespace platform
