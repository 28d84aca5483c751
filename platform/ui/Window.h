#pragma once
// The root of a view tree on the screen: it holds the root view controller, becomes the key window, and
// delivers touches: to the gesture recognisers of the touched view and its superviews first, then to the
// touched view unless a recogniser that took the gesture cancels the touches in views. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class GestureRecognizer;
class Touch;
class ViewController;

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Shows the window and makes it the application's key window; the root screen appears (its
    // did-appear on the next turn of the main loop).
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return m_visible; }

    // Touch delivery, in window coordinates. New fingers go down at points; then all fingers move to
    // points (one per finger, in order); then all lift, or the sequence is cancelled.
    void touchesDown(const std::vector<Point>& points, int tapCount, double timestamp);
    void touchesMove(const std::vector<Point>& points, double timestamp);
    void touchesUp(double timestamp);
    void touchesCancel(double timestamp);
    bool hasActiveTouches() const { return !m_touches.empty(); }

    // Lays the tree out on the next turn of the main loop (once, however often it is asked).
    void scheduleLayout();

    // Moves on whenever something drawn in the tree changes, so a display redraws only a changed window;
    // the observer (the display showing the window) hears of every change, so it wakes only for one.
    std::uint64_t changeCount() const { return m_changeCount; }
    void noteChange() {
        ++m_changeCount;
        if (m_changeObserver) m_changeObserver();
    }
    void setChangeObserver(std::function<void()> observer) { m_changeObserver = std::move(observer); }
    // Moves on whenever a screen comes or goes (presented, dismissed, pushed, popped, an alert or a popover
    // shown or closed), so that a display can keep touches from a screen it has not shown yet.
    std::uint64_t screenChangeCount() const { return m_screenChangeCount; }
    void noteScreenChange() {
        ++m_screenChangeCount;
        noteChange();
    }

    std::string typeName() const override { return "Window"; }

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    void gatherRecognizers(View* hit);
    void deliver(Phase phase, const std::vector<Touch*>& touches, double timestamp);
    void arbitrate(const class Event& event);
    // Whether a recogniser that delays touches began may still take the gesture.
    bool isBeganHeldBack() const;
    void deliverToViews(Phase phase, const std::vector<Touch*>& touches, const class Event& event);
    void endSequence();

    std::shared_ptr<ViewController> m_rootViewController;
    bool m_visible{ false };
    std::vector<std::shared_ptr<Touch>> m_touches;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::vector<GestureRecognizer*> m_recognized;
    bool m_viewsCancelled{ false };
    std::vector<Touch*> m_heldBackBegan;
    bool m_layoutScheduled{ false };
    std::uint64_t m_changeCount{ 0 };
    std::uint64_t m_screenChangeCount{ 0 };
    std::function<void()> m_changeObserver;
};

}  // namespace platform
