#include "platform/ui/TouchInjector.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// Synthetic fingers move a step every 16 ms of event time, whatever the clock does meanwhile.
constexpr double stepSeconds = 0.016;

}  // namespace

double TouchInjector::nextTime() {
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
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        m_window.touchesMove({ { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t } }, nextTime());
    }
    if (lift) m_window.touchesUp(nextTime());
}

void TouchInjector::rotate(Point centre, double radius, double fromAngle, double toAngle, int steps) {
    auto fingers = [&](double angle) {
        Point offset{ std::cos(angle) * radius, std::sin(angle) * radius };
        return std::vector<Point>{ { centre.x - offset.x, centre.y - offset.y },
                                   { centre.x + offset.x, centre.y + offset.y } };
    };
    m_window.touchesDown(fingers(fromAngle), 1, nextTime());
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        m_window.touchesMove(fingers(fromAngle + (toAngle - fromAngle) * i / steps), nextTime());
    m_window.touchesUp(nextTime());
}

}  // namespace platform
