#include "platform/ui/Switch.h"

#include "platform/ui/DrawingContext.h"

namespace platform {

Switch::Switch() { setFrame({ 0, 0, 79, 27 }); }

void Switch::setOn(bool on, bool) { change(m_on, on); }

void Switch::endTracking(Point, bool, const Event& event) {
    change(m_on, !m_on);
    sendActionsForControlEvents(ValueChanged, &event);
}

// On, the on tint fills the switch under a white "ON"; off, a light ground inside a ring of the tint carries
// a dark "OFF", so that either word reads whatever the tints are.
void Switch::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    double radius = b.height() / 2;
    context.fillRect(b, m_on ? m_onTintColor : Color::white(0.94), radius);
    context.strokeRect(b, m_on ? Color::gray() : m_tintColor, m_on ? 1 : 2, radius);
    TextLayout::Style style{ Font::boldSystemFont(b.height() * 0.5), TextAlignment::Center };
    Rect label = m_on ? Rect(b.x(), b.y(), b.width() - b.height(), b.height())
                      : Rect(b.x() + b.height(), b.y(), b.width() - b.height(), b.height());
    context.drawText(m_on ? "ON" : "OFF", label, style, m_on ? Color::white() : Color::white(0.3));
    Rect knob(m_on ? b.maxX() - b.height() : b.x(), b.y(), b.height(), b.height());
    context.fillEllipse(knob.insetBy(1, 1), Color::white());
    context.strokeRect(knob.insetBy(1, 1), m_on ? Color::lightGray() : Color::gray(), 1, radius);
}

}  // namespace platform
