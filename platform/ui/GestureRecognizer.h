#pragma once
// Turns the touches of a view (and its subviews) into one gesture: the kinds below watch the touches the
// window hands them and move through the states, sending their actions when the gesture begins, changes,
// is recognised or cancelled. The view owns its recognisers; main thread.

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

class Event;
class GestureRecognizer;
class Touch;
class View;

// What a screen may decide about a recogniser; every answer defaults to yes (simultaneous: no).
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

class GestureRecognizer {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);

    State state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // The view hears of a touch's beginning only once this recogniser has failed.
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
    // This one begins only once other has failed at the touches both follow; a continuous recogniser
    // held back stays possible and tries again at its next touch event.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
        m_requiredToFail = other;
    }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The centroid of the current touches in view's coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;
    Point locationOfTouch(size_t index, const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }

    // A discrete recogniser sends its action once, when recognised; a continuous one on every change.
    bool isDiscrete() const { return m_discrete; }
    bool hasRecognized() const { return m_state == State::Began || m_state == State::Ended; }
    bool isFinished() const {
        return m_state == State::Ended || m_state == State::Cancelled || m_state == State::Failed;
    }

    // Delivery by the window.
    void deliverBegan(const std::vector<Touch*>& touches, const Event& event);
    void deliverMoved(const std::vector<Touch*>& touches, const Event& event);
    void deliverEnded(const std::vector<Touch*>& touches, const Event& event);
    void deliverCancelled();
    // Back to Possible once the touch sequence is over.
    void reset();
    // Another recogniser took the gesture.
    void fail() { m_state = State::Failed; }
    void setView(View* view) { m_view = view; }

protected:
    explicit GestureRecognizer(bool discrete, Action action) : GestureRecognizer(std::move(action)) {
        m_discrete = discrete;
    }

    virtual void touchesBegan(const std::vector<Touch*>& touches, const Event& event) = 0;
    virtual void touchesMoved(const std::vector<Touch*>& touches, const Event& event) = 0;
    virtual void touchesEnded(const std::vector<Touch*>& touches, const Event& event) = 0;
    virtual void didReset() {}

    // Moves to state; sends the actions for Began, Changed, Ended and Cancelled. Refused by the delegate's
    // should-begin on the way out of Possible, which fails the recogniser.
    void setState(State state);
    const std::vector<Touch*>& touches() const { return m_touches; }

private:
    struct Target {
        const void* target;
        Action action;
    };

    bool m_discrete{ true };
    State m_state{ State::Possible };
    View* m_view{ nullptr };
    bool m_enabled{ true };
    bool m_cancelsTouchesInView{ true };
    bool m_delaysTouchesBegan{ false };
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::weak_ptr<GestureRecognizer> m_requiredToFail;
    std::vector<Target> m_targets;
    std::vector<Touch*> m_touches;
};

}  // namespace platform
