/*
 * Turns the pointer, the wheel and keys into calls on a Window, a ScrollView, the Keyboard and the
 * Application. A press remembers its window weakly, with the arrangement of its fingers, and the
 * later move, release and cancel work from that memory. They do nothing when no press came first
 * or the window is gone. Wheel, keys and text keep nothing between calls.
 */
#include "platform/ui/DesktopInput.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

constexpr double pointsPerNotch = 40;
// Two fingers side by side, as two fingertips rest on glass.
constexpr double fingerSpacing = 40;

// The device turned a quarter clockwise from an orientation, or back when clockwise is false.
InterfaceOrientation turned(InterfaceOrientation from, bool clockwise) {
    using O = InterfaceOrientation;
    // In clockwise order. Turning back is three steps forward, so the index never goes negative:
    // from Portrait, (0 + 3) % 4 gives LandscapeRight. An orientation not listed counts as
    // Portrait.
    static const O order[] = { O::Portrait, O::LandscapeLeft, O::PortraitUpsideDown, O::LandscapeRight };
    int index = 0;
    for (int i = 0; i < 4; ++i)
        if (order[i] == from) index = i;
    return order[(index + (clockwise ? 1 : 3)) % 4];
}

}  // namespace

std::vector<Point> DesktopInput::fingersAt(const Window& window, Point point) const {
    switch (m_fingers) {
        case Fingers::Mirrored: {
            Rect b = window.bounds();
            // With the centre at (160, 240), a pointer at (100, 200) puts the second finger at
            // (220, 280).
            return { point, { 2 * b.midX() - point.x, 2 * b.midY() - point.y } };
        }
        case Fingers::Side:
            return { { point.x - fingerSpacing / 2, point.y }, { point.x + fingerSpacing / 2, point.y } };
        case Fingers::One:
            break;
    }
    return { point };
}

void DesktopInput::press(Window& window, Point point, int clicks, bool ctrl, bool shift, double time) {
    // Must run before m_pressed is overwritten, or the window of an unfinished press would get no
    // end to its touches.
    cancel(time);
    // Fixed until the next press, so letting go of Ctrl during a drag does not change the number
    // of fingers. Shift alone still means one finger.
    m_fingers = ctrl ? (shift ? Fingers::Side : Fingers::Mirrored) : Fingers::One;
    m_pressed = std::static_pointer_cast<Window>(window.shared_from_this());
    m_last = point;
    window.touchesDown(fingersAt(window, point), std::max(1, clicks), time);
}

void DesktopInput::move(const Window& window, Point point, double time) {
    auto pressed = m_pressed.lock();
    if (pressed.get() != &window || point == m_last) return;
    m_last = point;
    pressed->touchesMove(fingersAt(*pressed, point), time);
}

void DesktopInput::release(const Window& window, Point point, double time) {
    auto pressed = m_pressed.lock();
    if (pressed.get() != &window) return;
    // Brings the touches to the final point, as touchesUp carries none; it has to come before the
    // reset, since move ignores a window that is not pressed.
    move(window, point, time);
    m_pressed.reset();
    pressed->touchesUp(time);
}

void DesktopInput::cancel(double time) {
    auto pressed = m_pressed.lock();
    m_pressed.reset();
    if (pressed && pressed->hasActiveTouches()) pressed->touchesCancel(time);
}

void DesktopInput::wheel(Window& window, Point point, double notchesRight, double notchesUp) {
    window.layoutIfNeeded();
    ScrollView* scroll = nullptr;
    for (View* v = window.hitTest(point, nullptr); v && !scroll; v = v->superview()) {
        auto* candidate = dynamic_cast<ScrollView*>(v);
        if (candidate && candidate->isScrollEnabled()) scroll = candidate;
    }
    if (!scroll) return;
    Point offset = scroll->contentOffset(), most = scroll->maximumContentOffset();
    // An offset of 100 goes to 60 for one notch up, and one of 20 stops at 0.
    offset.x = std::clamp(offset.x + notchesRight * pointsPerNotch, 0.0, most.x);
    offset.y = std::clamp(offset.y - notchesUp * pointsPerNotch, 0.0, most.y);
    scroll->setContentOffset(offset);
}

void DesktopInput::key(Key key) {
    auto& keyboard = Keyboard::shared();
    auto& application = Application::shared();
    switch (key) {
        case Key::Return:
            keyboard.pressReturn();
            break;
        case Key::Backspace:
            keyboard.deleteBackward();
            break;
        case Key::TurnClockwise:
        case Key::TurnBack:
            application.rotateTo(turned(application.statusBarOrientation(), key == Key::TurnClockwise));
            break;
    }
}

void DesktopInput::text(const std::string& text) { Keyboard::shared().type(text); }

}  // namespace platform
