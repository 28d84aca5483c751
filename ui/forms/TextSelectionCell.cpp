#include "ui/forms/TextSelectionCell.h"

#include <algorithm>
#include <cmath>

#include "ui/forms/TextSelectionRow.h"

namespace folivan {

void TextSelectionCell::didMoveToSuperview() {
    auto owner = m_owner.lock();
    if (!superview() && owner) owner->cellLeftTable(this);
}

// The caption's column is as wide as the longest captions need ("OCR document with language"); beside a
// short one ("Documents") a value such as "Do not upload" would be shrunk and cut for no reason. The
// caption's frame stays as laid out, so every layout starts from the same column.
void TextSelectionCell::layoutSubviews() {
    ModTableCell::layoutSubviews();
    if (!m_label || !m_value) return;
    const platform::Rect caption = m_label->frame();
    const platform::Rect value = m_value->frame();
    const double used = std::ceil(
        m_label->font().sizeOfText(m_label->text(), caption.size, platform::LineBreakMode::Clip, 1).width);
    const double left = caption.x() + std::min(caption.width(), used) + valueGap;
    m_value->setFrame({ left, value.y(), value.maxX() - left, value.height() });
}

}  // namespace folivan
