/*
 * Strokes a chevron 3 points wide, placed from the current bounds: at 11 by 15 it runs through (2,
 * 2), (8, 7.5) and (2, 13).
 */
#include "platform/ui/DisclosureArrowView.h"

#include "platform/ui/DrawingContext.h"

namespace platform {

DisclosureArrowView::DisclosureArrowView(const Color& color) : View(Rect(0, 0, 11, 15)), m_arrowColor(color) {
    setUserInteractionEnabled(false);
}

void DisclosureArrowView::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    context.strokePolyline(
        { { b.x() + 2, b.y() + 2 }, { b.maxX() - 3, b.midY() }, { b.x() + 2, b.maxY() - 2 } }, m_arrowColor,
        3);
}

}  // namespace platform
