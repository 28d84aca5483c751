/*
 * Turns the chosen index into the detail text and stores a new choice before reporting it.
 */
#include "ui/forms/OptionListRow.h"

namespace folivan {

std::string OptionListRow::detailText() const {
    // With three options, 2 gives the third title, while -1 and 3 give the placeholder.
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_options.size()) return m_placeholder;
    return m_options[static_cast<size_t>(m_selected)];
}

void OptionListRow::configure(ModTableCell& cell) const {
    cell.textLabel()->setText(m_label);
    cell.detailTextLabel()->setText(detailText());
    cell.setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
}

void OptionListRow::choose(int index) {
    m_selected = index;
    sendChange();
}

}  // namespace folivan
