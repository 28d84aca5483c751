#pragma once
// One finger on the screen during one touch sequence: where it is and was (in window coordinates), its
// phase, its tap count and the view it first touched. Made by the window's touch delivery; main thread.

#include <memory>

#include "platform/graphics/Geometry.h"

namespace platform {

class View;
class Window;

class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Touch(Window* window, Point location, int tapCount, double timestamp)
        : m_window(window),
          m_startLocation(location),
          m_location(location),
          m_previousLocation(location),
          m_tapCount(tapCount),
          m_timestamp(timestamp) {}

    Phase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }
    Window* window() const { return m_window; }
    // The view hit when the touch began.
    View* view() const { return m_view.get(); }

    // In the view's coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    // Where the touch began, in window coordinates.
    Point startLocation() const { return m_startLocation; }
    // How far the touch has gone since it began.
    double distanceMoved() const;

    // Moves the touch on (the window's delivery does this).
    void update(Phase phase, Point location, double timestamp);
    void setView(std::shared_ptr<View> view) { m_view = std::move(view); }

private:
    Window* m_window;
    Phase m_phase{ Phase::Began };
    Point m_startLocation;
    Point m_location;
    Point m_previousLocation;
    int m_tapCount;
    double m_timestamp;
    std::shared_ptr<View> m_view;
};

}  // namespace platform
