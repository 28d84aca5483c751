#pragma once
// A view that the user works: it tracks a touch sequence (highlighted while the finger is on it) and
// sends actions to the targets registered for each control event. Its kinds add what a touch does.
// Main thread only; a control keeps its actions (and whatever they capture) alive.

#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

enum ControlEvent : unsigned {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllEvents = 0xffffffff,
};

enum ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, const Event* event)>;

    using View::View;

    // target names the registration for removal (it is never dereferenced; nullptr is a valid name).
    void addTarget(const void* target, Action action, unsigned events);
    // Removes target's actions for those events; a null target removes every target's.
    void removeTarget(const void* target, unsigned events = AllEvents);
    size_t targetCount(unsigned events = AllEvents) const;
    void sendActionsForControlEvents(unsigned events, const Event* event = nullptr);

    bool isEnabled() const { return m_enabled; }
    // Disabled while a touch is on it, the control lets go of that touch (TouchCancel): the finger lifted
    // from it afterwards does nothing.
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { change(m_selected, selected); }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { change(m_highlighted, highlighted); }
    unsigned state() const;
    bool isTracking() const { return m_tracking; }

    View* hitTest(Point point, const Event* event) override;
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;
    std::string typeName() const override { return "Control"; }

protected:
    // Hooks of the kinds: the touch began, moved or ended at location (in the control's coordinates);
    // inside tells whether it is within the bounds. endTracking runs before the touch-up actions go out.
    virtual void beginTracking(Point, const Event&) {}
    virtual void continueTracking(Point, bool, const Event&) {}
    virtual void endTracking(Point, bool, const Event&) {}

private:
    void cancelTracking(const Event* event);

    struct Registration {
        const void* target;
        Action action;
        unsigned events;
    };

    std::vector<Registration> m_registrations;
    bool m_enabled{ true };
    bool m_selected{ false };
    bool m_highlighted{ false };
    bool m_tracking{ false };
};

}  // namespace platform
