/*
 * Passes the loss of focus on to the label and field, and tells the owning row when the cell
 * leaves its superview.
 */
#include "ui/forms/TextCell.h"

#include "ui/forms/TextFieldRow.h"

namespace folivan {

bool TextCell::resignFirstResponder() {
    if (m_label) m_label->resignFirstResponder();
    if (m_field) m_field->resignFirstResponder();
    return ModTableCell::resignFirstResponder();
}

void TextCell::didMoveToSuperview() {
    auto owner = m_owner.lock();
    if (!superview() && owner) owner->cellLeftTable(this);
}

}  // namespace folivan
