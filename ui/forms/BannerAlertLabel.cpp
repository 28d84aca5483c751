/*
 * Measures and draws the text in the same inset rectangle, so the height found for a width fits
 * the lines that are drawn.
 */
#include "ui/forms/BannerAlertLabel.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"

namespace folivan {

using namespace platform;

namespace {

Rect textRect(const Rect& rect) {
    // A width of 320 leaves 256 for text; below 128 each side takes a quarter, so half the width
    // always remains.
    const double room = std::min(BannerAlertLabel::iconRoom, rect.width() / 4);
    return { rect.x() + room, rect.y(), rect.width() - 2 * room, rect.height() };
}

}  // namespace

double BannerAlertLabel::heightBeyondOneLine(double width) const {
    const double wrapped = sizeThatFits({ textRect({ 0, 0, width, 0 }).width(), 0 }).height;
    const double oneLine = TextLayout::measure(text(), { font() }, -1).height;
    // A wrapped layout measures a hair taller than one line of its own.
    return wrapped - oneLine < oneLine / 2 ? 0 : wrapped - oneLine;
}

void BannerAlertLabel::draw(DrawingContext& context, const Rect& rect) {
    drawText(context, textRect(rect));
    if (m_icon) context.drawImage(*m_icon, { rect.x() + 4, rect.y() + 4, 24, 24 });
}

}  // namespace folivan
