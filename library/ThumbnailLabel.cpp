/*
 * Draws a tile's title with side margins: 222 points leave 212 for text.
 */
#include "library/ThumbnailLabel.h"

namespace folivan {

void ThumbnailLabel::drawText(platform::DrawingContext& context, const platform::Rect& rect) {
    Label::drawText(context, { rect.x() + 5, rect.y(), rect.width() - 10, rect.height() });
}

}  // namespace folivan
