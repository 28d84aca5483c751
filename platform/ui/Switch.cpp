#include "platform/ui/Switch.h"

#include "platform/ui/DrawingContext.h"

namespace platform {

Switch::Switch() { setFrame({ 0, 0, 79, 27 }); }

void Switch::setOn(bool on, bool) { change(m_on, on); }

void Switch::endTracking(Point, bool, const Event& event) {
    change(m_on, !m_on);
    sendActionsForControlEvents(ValueChanged, &event);
}

void Switch::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    double radius = b.height() / 2;
    context.fillRect(b, m_on ? m_onTintColor : m_tintColor, radius);
    context.strokeRect(b, Color::gray(), 1, radius);
    TextLayout::Style style{ Font::boldSystemFont(b.height() * 0.5), TextAlignment::Center };
    Rect label = m_on ? Rect(b.x(), b.y(), b.width() - b.height(), b.height())
                      : Rect(b.x() + b.height(), b.y(), b.width() - b.height(), b.height());
    context.drawText(m_on ? "ON" : "OFF", label, style, Color::white());
    Rect knob(m_on ? b.maxX() - b.height() : b.x(), b.y(), b.height(), b.height());
    context.fillEllipse(knob.insetBy(1, 1), Color::white());
    context.strokeRect(knob.insetBy(1, 1), Color::lightGray(), 1, radius);
}

}  // namespace platform
