/*
 * Keeps a date within optional limits and draws it as one line of text. Each setter and pickDate
 * pass the date through clamped before storing it; only pickDate sends an event.
 */
#include "platform/ui/DatePicker.h"

#include "platform/ui/DateFormatter.h"
#include "platform/ui/DrawingContext.h"

namespace platform {

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(const Rect& frame) {
    setFrame(frame);
    setBackgroundColor(Color::white());
}

platform::Date DatePicker::clamped(platform::Date date) const {
    // The maximum is applied last, so it wins if the limits cross.
    if (m_minimumDate && date < *m_minimumDate) date = *m_minimumDate;
    if (m_maximumDate && date > *m_maximumDate) date = *m_maximumDate;
    return date;
}

void DatePicker::setDate(platform::Date date, bool) { change(m_date, clamped(date)); }

void DatePicker::setMinimumDate(std::optional<platform::Date> date) {
    m_minimumDate = date;
    change(m_date, clamped(m_date));
}

void DatePicker::setMaximumDate(std::optional<platform::Date> date) {
    m_maximumDate = date;
    change(m_date, clamped(m_date));
}

void DatePicker::pickDate(platform::Date date) {
    platform::Date picked = clamped(date);
    // Compared after clamping: turning past the maximum while already on it sends nothing.
    if (picked == m_date) return;
    change(m_date, picked);
    // Sent once the date is stored, so actions read the new one.
    sendActionsForControlEvents(ValueChanged);
}

std::string DatePicker::shownText() const {
    using Style = DateFormatter::Style;
    return DateFormatter::string(m_date, m_mode == Mode::Time ? Style::None : Style::Long,
                                 m_mode == Mode::Date ? Style::None : Style::Short);
}

void DatePicker::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    // Centred vertically: at the default height of 216 it spans 86 to 130.
    Rect band(b.x(), b.midY() - 22, b.width(), 44);
    context.fillRect(band, { 0.85, 0.88, 0.95, 1 });
    context.strokeRect(band, Color::gray(), 1);
    context.drawText(shownText(), band, { Font::boldSystemFont(20), TextAlignment::Center }, Color::black());
}

}  // namespace platform
