#include "ui/forms/TextSelectionCell.h"

#include "ui/forms/TextSelectionRow.h"

namespace folivan {

void TextSelectionCell::didMoveToSuperview() {
    auto owner = m_owner.lock();
    if (!superview() && owner) owner->cellLeftTable(this);
}

}  // namespace folivan
