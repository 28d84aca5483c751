/*
 * Takes a touch sequence from first finger down to lift or cancel, and shows or swaps the root
 * screen. touchesDown makes the touches and picks the recognisers; deliver passes each phase to
 * the recognisers first, with arbitrate settling conflicts after each one, and then to the views
 * unless they were cancelled or are held back. The touches, recognisers, winners and held-back
 * list last for the whole sequence, so a down must come before its moves, and an up or cancel must
 * follow to clear them.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

namespace platform {
namespace {

// A control takes its own single taps: a tap recogniser above it does not see them.
bool controlKeepsTap(View* hit, const GestureRecognizer& recognizer) {
    // Only taps are kept from recognisers above a control; a pan over a button still works. The
    // walk stops before the recogniser's own view, so a tap recogniser on the control itself is
    // not blocked. With a label inside a button inside a panel, a tap recogniser on the panel is
    // refused once the walk reaches the button.
    if (!dynamic_cast<const TapGestureRecognizer*>(&recognizer)) return false;
    for (View* v = hit; v && v != recognizer.view(); v = v->superview())
        if (dynamic_cast<Control*>(v)) return true;
    return false;
}

}  // namespace

// A window starts hidden and stays so until makeKeyAndVisible.
Window::Window(const Rect& frame) : View(frame) { setHidden(true); }

Window::~Window() {
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->removeFromSuperview();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same controller again does nothing, which is why makeKeyAndVisible clears the
    // member before it calls here.
    if (m_rootViewController == controller) return;
    if (m_rootViewController) {
        // The old root's view is removed between the start and end of its disappearance. A window
        // not yet shown never started an appearance, so it has none to undo.
        if (m_visible) m_rootViewController->beginAppearanceTransition(false, false);
        if (m_rootViewController->isViewLoaded()) m_rootViewController->view()->removeFromSuperview();
        if (m_visible) m_rootViewController->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    // Counted for a null controller too, since taking the root away also changes the screen.
    noteScreenChange();
    if (!m_rootViewController) return;
    auto view = m_rootViewController->view();
    view->setFrame(bounds());
    // Index 0 puts the root view ahead of any subviews added straight to the window.
    insertSubview(view, 0);
    if (!m_visible) return;
    m_rootViewController->beginAppearanceTransition(true, false);
    // The completion holds the controller weakly, so a root that is replaced and freed before it
    // runs is neither kept alive nor called.
    std::weak_ptr<ViewController> weak = m_rootViewController;
    Animation::animate(0, {}, [weak](bool) {
        if (auto root = weak.lock()) root->endAppearanceTransition();
    });
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    // The window must already be owned by a shared_ptr here, or shared_from_this throws.
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared().windowBecameKey(self);
    DesktopDisplay::windowShown(self);
    // A second call makes the window key again but does not replay the root's appearance.
    if (m_visible) return;
    m_visible = true;
    if (!m_rootViewController) return;
    auto root = m_rootViewController;
    // A root set before the window was visible got its view but no appearance calls. Clearing the
    // member first lets setRootViewController treat it as new, now with m_visible true; the local
    // copy keeps it alive meanwhile.
    m_rootViewController = nullptr;
    setRootViewController(root);
}

void Window::scheduleLayout() {
    if (m_layoutScheduled) return;
    m_layoutScheduled = true;
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().perform([weak] {
        auto self = std::static_pointer_cast<Window>(weak.lock());
        if (!self) return;
        // Cleared before the layout, so a request made during it queues another pass instead of
        // being lost.
        self->m_layoutScheduled = false;
        self->layoutIfNeeded();
    });
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::gatherRecognizers(View* hit) {
    // Recognisers are collected from the touched view outwards. Delivery and arbitration keep this
    // order, so an inner recogniser gets the first chance to win.
    for (View* v = hit; v; v = v->superview()) {
        for (const auto& recognizer : v->gestureRecognizers()) {
            if (!recognizer->isEnabled() || controlKeepsTap(hit, *recognizer)) continue;
            m_recognizers.push_back(recognizer);
        }
    }
}

void Window::touchesDown(const std::vector<Point>& points, int tapCount, double timestamp) {
    // Pending layout is done first so that the hit test sees current frames.
    layoutIfNeeded();
    bool first = m_touches.empty();
    std::vector<Touch*> added;
    for (Point p : points) {
        auto touch = std::make_shared<Touch>(this, p, tapCount, timestamp);
        View* hit = hitTest(p, nullptr);
        if (hit) touch->setView(hit->shared_from_this());
        // Only the first finger of a sequence chooses the recognisers. With two points in one
        // call, the first point gathers and the second joins; a later call finds m_touches filled
        // and gathers nothing.
        if (first && added.empty()) {
            m_viewsCancelled = false;
            gatherRecognizers(hit);
        }
        m_touches.push_back(touch);
        added.push_back(touch.get());
    }
    // The delegate may refuse a recogniser the touch, which then takes no part in this sequence.
    for (auto& recognizer : m_recognizers) {
        auto delegate = recognizer->delegate();
        for (Touch* touch : added)
            if (delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                recognizer->fail();
    }
    deliver(Phase::Began, added, timestamp);
}

void Window::touchesMove(const std::vector<Point>& points, double timestamp) {
    std::vector<Touch*> moved;
    // Points are matched to fingers by index, and a surplus on either side is ignored: three
    // fingers with two points move the first two.
    for (size_t i = 0; i < m_touches.size() && i < points.size(); ++i) {
        m_touches[i]->update(Touch::Phase::Moved, points[i], timestamp);
        moved.push_back(m_touches[i].get());
    }
    if (!moved.empty()) deliver(Phase::Moved, moved, timestamp);
}

void Window::touchesUp(double timestamp) {
    std::vector<Touch*> lifted;
    for (auto& touch : m_touches) {
        // A lift brings no position, so the last known one is used again.
        touch->update(Touch::Phase::Ended, touch->locationInView(nullptr), timestamp);
        lifted.push_back(touch.get());
    }
    if (!lifted.empty()) deliver(Phase::Ended, lifted, timestamp);
    endSequence();
}

void Window::touchesCancel(double timestamp) {
    std::vector<Touch*> cancelled;
    for (auto& touch : m_touches) {
        touch->update(Touch::Phase::Cancelled, touch->locationInView(nullptr), timestamp);
        cancelled.push_back(touch.get());
    }
    if (!cancelled.empty()) deliver(Phase::Cancelled, cancelled, timestamp);
    endSequence();
}

void Window::deliver(Phase phase, const std::vector<Touch*>& touches, double timestamp) {
    // A callback may drop the last outside reference to the window; this one keeps it alive until
    // delivery ends.
    auto keep = shared_from_this();
    Event event(m_touches, timestamp);
    // Iterates over a copy, since a callback may end the sequence and clear m_recognizers.
    auto recognizers = m_recognizers;
    for (auto& recognizer : recognizers) {
        switch (phase) {
            case Phase::Began:
                recognizer->deliverBegan(touches, event);
                break;
            case Phase::Moved:
                recognizer->deliverMoved(touches, event);
                break;
            case Phase::Ended:
                recognizer->deliverEnded(touches, event);
                break;
            case Phase::Cancelled:
                recognizer->deliverCancelled();
                break;
        }
        // Settled after each recogniser rather than after all, so one that wins fails its rivals
        // before this phase reaches those later in the list.
        arbitrate(event);
    }
    if (m_viewsCancelled) return;
    if (isBeganHeldBack()) {
        // The touches wait while a recogniser that delays them may still take the gesture, except a
        // scroll view's: its pan and pinch are recognisers of their own on the phone, which nothing delays.
        std::vector<Touch*> now;
        // Only the Began of a held-back touch is remembered; its later phases are dropped while
        // the hold lasts.
        for (Touch* touch : touches) {
            if (dynamic_cast<ScrollView*>(touch->view()))
                now.push_back(touch);
            else if (phase == Phase::Began)
                m_heldBackBegan.push_back(touch);
        }
        if (!now.empty()) deliverToViews(phase, now, event);
        return;
    }
    // The delayed Began goes out before the current phase. If the delaying recogniser gives up on
    // the lift, the view gets Began and then Ended within this one call.
    if (!m_heldBackBegan.empty()) deliverToViews(Phase::Began, std::exchange(m_heldBackBegan, {}), event);
    deliverToViews(phase, touches, event);
}

bool Window::isBeganHeldBack() const {
    return std::any_of(m_recognizers.begin(), m_recognizers.end(), [](const auto& recognizer) {
        return recognizer->delaysTouchesBegan() && recognizer->state() == GestureRecognizer::State::Possible;
    });
}

void Window::deliverToViews(Phase phase, const std::vector<Touch*>& touches, const Event& event) {
    // Each view gets one call with all its fingers. The map orders views by address, so the order
    // of calls between views means nothing.
    std::map<View*, std::vector<Touch*>> byView;
    for (Touch* touch : touches)
        if (touch->view()) byView[touch->view()].push_back(touch);
    for (auto& [view, group] : byView) {
        switch (phase) {
            case Phase::Began:
                view->touchesBegan(group, event);
                break;
            case Phase::Moved:
                view->touchesMoved(group, event);
                break;
            case Phase::Ended:
                view->touchesEnded(group, event);
                break;
            case Phase::Cancelled:
                view->touchesCancelled(group, event);
                break;
        }
    }
}

void Window::arbitrate(const Event& event) {
    for (auto& recognizer : m_recognizers) {
        if (!recognizer->hasRecognized() && recognizer->state() != GestureRecognizer::State::Changed)
            continue;
        // A winner can stay in its recognised state over many moves; this list lets it fail rivals
        // and cancel views just once per sequence.
        if (std::find(m_recognized.begin(), m_recognized.end(), recognizer.get()) != m_recognized.end())
            continue;
        m_recognized.push_back(recognizer.get());
        for (auto& other : m_recognizers) {
            if (other == recognizer || other->isFinished() || other->hasRecognized()) continue;
            // Consent from either delegate is enough for both to go on; without any, the other
            // recogniser fails.
            auto mine = recognizer->delegate(), theirs = other->delegate();
            bool together =
                (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(*recognizer, *other)) ||
                (theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(*other, *recognizer));
            if (!together) other->fail();
        }
        if (recognizer->cancelsTouchesInView() && !m_viewsCancelled) {
            m_viewsCancelled = true;
            // Views whose touches were held back never began them: nothing to cancel.
            if (!std::exchange(m_heldBackBegan, {}).empty()) continue;
            // Built from all the fingers down, not just those in the current phase, as every
            // touched view loses its touches.
            std::map<View*, std::vector<Touch*>> byView;
            for (auto& touch : m_touches)
                if (touch->view()) byView[touch->view()].push_back(touch.get());
            for (auto& [view, group] : byView) view->touchesCancelled(group, event);
        }
    }
}

// The winners and held-back touches are raw pointers into the two owning lists, so all of them are
// emptied together.
void Window::endSequence() {
    for (auto& recognizer : m_recognizers) recognizer->reset();
    m_recognizers.clear();
    m_recognized.clear();
    m_touches.clear();
    m_viewsCancelled = false;
    m_heldBackBegan.clear();
}

}  // namespace platform
