/*
 * Turns a finger's position along the track into a value and draws the track, its filled part and
 * the knob from that value. Touches go through track, which sends value-changed; setValue only
 * stores. Changing a limit runs the value through setValue again to bring it into range.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"

namespace platform {

// A slider made without a frame takes the track length the platform gives one.
Slider::Slider() { setFrame({ 0, 0, 118, 23 }); }

void Slider::setValue(double value, bool) {
    // std::clamp needs its upper bound not below the lower one, so with a minimum of 5 and a
    // maximum of 1 the value becomes 5.
    change(m_value, std::clamp(value, m_minimumValue, std::max(m_minimumValue, m_maximumValue)));
}

void Slider::setMinimumValue(double value) {
    m_minimumValue = value;
    setValue(m_value);
}

void Slider::setMaximumValue(double value) {
    m_maximumValue = value;
    setValue(m_value);
}

void Slider::beginTracking(Point location, const Event& event) { track(location, event); }

void Slider::continueTracking(Point location, bool, const Event& event) { track(location, event); }

void Slider::track(Point location, const Event& event) {
    double width = bounds().width();
    // A finger past either end counts as at that end.
    double fraction = width > 0 ? std::clamp((location.x - bounds().x()) / width, 0.0, 1.0) : 0;
    double value = m_minimumValue + fraction * (m_maximumValue - m_minimumValue);
    if (value == m_value) return;
    change(m_value, value);
    sendActionsForControlEvents(ValueChanged, &event);
}

void Slider::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    double range = m_maximumValue - m_minimumValue;
    // An empty range would divide by zero; the knob then stands at the left end.
    double fraction = range > 0 ? (m_value - m_minimumValue) / range : 0;
    double x = b.x() + fraction * b.width();
    context.fillRect({ b.x(), b.midY() - 2, b.width(), 4 }, Color::lightGray(), 2);
    context.fillRect({ b.x(), b.midY() - 2, x - b.x(), 4 }, { 0.0, 0.5, 0.95, 1 }, 2);
    double knob = std::min(b.height(), 23.0);
    context.fillEllipse({ x - knob / 2, b.midY() - knob / 2, knob, knob }, Color::white());
}

}  // namespace platform
