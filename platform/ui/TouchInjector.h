#pragma once
// Synthetic touches for tests and tools: taps, drags, swipes, two-finger turns and pinches on a window, fed
// through the window's own touch delivery as a finger would. Points are in window coordinates.
// Main thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class View;
class Window;

class TouchInjector {
public:
    explicit TouchInjector(Window& window) : m_window(window) {}

    // tapCount taps in a row at point (a double tap is two taps with counts 1 and 2).
    void tap(Point point, int tapCount = 1);
    // A tap on the middle of a view shown in this window; false when it is not shown there.
    bool tap(const View& view, int tapCount = 1);
    // A tap on the first shown view whose accessibility label or shown text is text.
    bool tapText(const std::string& text);
    // A finger going down at from, moving in steps to to, and lifting (unless lift is false).
    void drag(Point from, Point to, int steps = 10, bool lift = true);
    // A quick drag.
    void swipe(Point from, Point to) { drag(from, to, 3); }
    // Two fingers radius points either side of centre turning from one angle to another (radians).
    void rotate(Point centre, double radius, double fromAngle, double toAngle, int steps = 10);
    // Two fingers on a line through centre at angle (radians, 0: side by side), fromSpread points apart,
    // moving apart (or together) to toSpread points, and lifting.
    void pinch(Point centre, double fromSpread, double toSpread, int steps = 10, double angle = 0);

    // The point of the middle of a view in window coordinates.
    static Point centreOf(const View& view);

private:
    double nextTime();
    // Two fingers going down where at(0) puts them, moving in steps along at(t) up to at(1), and lifting.
    void twoFingers(const std::function<std::pair<Point, Point>(double)>& at, int steps);

    Window& m_window;
    double m_time{ 0 };
};

}  // namespace platform
