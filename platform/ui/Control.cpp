/*
 * Turns a touch sequence into highlight changes, hook calls and control events, and passes those
 * events to the registered actions. touchesBegan sets m_tracking; touchesEnded and cancelTracking
 * clear it. Moves and ends without it are ignored, so a touch dropped by disabling the control
 * sends nothing more.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Event.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/Touch.h"

namespace platform {

void Control::addTarget(const void* target, Action action, unsigned events) {
    MainThreadChecker::check("Control::addTarget");
    // Calling an empty std::function throws, so one is never stored.
    if (action) m_registrations.push_back({ target, std::move(action), events });
}

void Control::removeTarget(const void* target, unsigned events) {
    MainThreadChecker::check("Control::removeTarget");
    // Only the given bits go: a registration for TouchDown and TouchUpInside can lose one and keep
    // the other.
    for (auto& registration : m_registrations)
        if (!target || registration.target == target) registration.events &= ~events;
    std::erase_if(m_registrations, [](const Registration& r) { return r.events == 0; });
}

size_t Control::targetCount(unsigned events) const {
    return static_cast<size_t>(
        std::count_if(m_registrations.begin(), m_registrations.end(),
                      [events](const Registration& r) { return (r.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events, const Event* event) {
    // An action may release the last outside reference to the control. It must already be owned by
    // a shared_ptr.
    std::shared_ptr<View> keep = shared_from_this();
    // Actions may add or remove targets while the loop runs; such changes count from the next
    // send.
    auto registrations = m_registrations;
    for (auto& registration : registrations)
        if (registration.events & events) registration.action(*this, event);
}

void Control::setEnabled(bool enabled) {
    change(m_enabled, enabled);
    if (!enabled && m_tracking) cancelTracking(nullptr);
}

unsigned Control::state() const {
    // Disabled and selected together give 2 + 4 = 6.
    return (m_highlighted ? Highlighted : 0u) | (m_enabled ? 0u : Disabled) | (m_selected ? Selected : 0u);
}

View* Control::hitTest(Point point, const Event* event) {
    return m_enabled ? View::hitTest(point, event) : nullptr;
}

void Control::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    Point location = touches.front()->locationInView(this);
    m_tracking = true;
    setHighlighted(true);
    beginTracking(location, event);
    // Both bits go in one send, so an action registered for both runs once.
    sendActionsForControlEvents(touches.front()->tapCount() > 1 ? TouchDown | TouchDownRepeat : TouchDown,
                                &event);
}

void Control::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (!m_tracking) return;
    Point location = touches.front()->locationInView(this);
    bool inside = bounds().contains(location);
    setHighlighted(inside);
    continueTracking(location, inside, event);
    sendActionsForControlEvents(inside ? TouchDragInside : TouchDragOutside, &event);
}

void Control::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!m_tracking) return;
    std::shared_ptr<View> keep = shared_from_this();
    Point location = touches.front()->locationInView(this);
    bool inside = bounds().contains(location);
    // Cleared before the hook and actions run: an action that disables the control then causes no
    // TouchCancel after the touch-up.
    m_tracking = false;
    setHighlighted(false);
    endTracking(location, inside, event);
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside, &event);
}

void Control::touchesCancelled(const std::vector<Touch*>&, const Event& event) {
    if (m_tracking) cancelTracking(&event);
}

void Control::cancelTracking(const Event* event) {
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel, event);
}

}  // namespace platform
