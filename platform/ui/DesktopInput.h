#pragma once
// What a desktop's mouse, wheel and keys do to the application, as a phone's user would do it: the left
// button is a finger (with Ctrl, two fingers mirrored through the window's centre; with Shift and Ctrl,
// two fingers side by side), the wheel scrolls the scroll view under the pointer, keys type into the first
// responder and Ctrl with an arrow turns the device. Owned by the desktop display; main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class Window;

class DesktopInput {
public:
    enum class Key { Return, Backspace, TurnClockwise, TurnBack };

    // The button goes down at point (window points) with clicks in a row; then the pointer moves and the
    // button comes up. A press lasts from down to up on one window; other windows' moves are ignored.
    void press(Window& window, Point point, int clicks, bool ctrl, bool shift, double time);
    void move(const Window& window, Point point, double time);
    void release(const Window& window, Point point, double time);
    // The window lost the pointer or the focus: a press under way is cancelled.
    void cancel(double time);
    bool isPressing() const { return !m_pressed.expired(); }

    // Notches of the wheel (positive: up and right) over point of window.
    static void wheel(Window& window, Point point, double notchesRight, double notchesUp);
    static void key(Key key);
    static void text(const std::string& text);

private:
    enum class Fingers { One, Mirrored, Side };
    std::vector<Point> fingersAt(const Window& window, Point point) const;

    std::weak_ptr<Window> m_pressed;
    Fingers m_fingers{ Fingers::One };
    Point m_last;
};

}  // namespace platform
