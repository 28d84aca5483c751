/*
 * Writes a row's title and date into the labels, doing nothing for a label not yet set, and tells
 * the row when the cell leaves its superview.
 */
#include "ui/forms/DateCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/DateFormatter.h"
#include "ui/forms/DateRow.h"

namespace folivan {

using namespace platform;

void DateCell::setTitle(const std::string& title) {
    if (m_titleLabel) m_titleLabel->setText(title);
}

void DateCell::setDate(const std::optional<Date>& date) {
    if (!m_dateLabel) return;
    m_dateLabel->setText(date ? DateFormatter::string(*date, DateFormatter::Style::Long)
                              : localized("Date not set"));
}

void DateCell::didMoveToSuperview() {
    auto owner = m_owner.lock();
    // This also runs when the cell is added, which the superview test filters out.
    if (!superview() && owner) owner->cellLeftTable(this);
}

}  // namespace folivan
