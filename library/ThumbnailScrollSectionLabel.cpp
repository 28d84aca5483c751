/*
 * The shadow is set between save and restore, so it falls under rule, text and icon but does not
 * carry over to later drawing in the same context.
 */
#include "library/ThumbnailScrollSectionLabel.h"

#include "platform/ui/DrawingContext.h"

namespace folivan {

void ThumbnailScrollSectionLabel::draw(platform::DrawingContext& context, const platform::Rect&) {
    platform::Rect r = bounds();
    context.save();
    context.setShadow(shadowColor().value_or(platform::Color::clear()), shadowOffset(),
                      layer().shadowRadius());
    // With y 0 and height 40 the rule lies at 25, where the text's rectangle also ends.
    double rule = r.y() + r.height() - 15;
    context.strokePolyline({ { r.x() + 34, rule }, { r.x() + r.width(), rule } }, platform::Color::black(),
                           2);
    drawText(context, { r.x() + 34, r.y(), r.width(), r.height() - 15 });
    if (m_icon) context.drawImage(*m_icon, { r.x() + 4, r.y(), 24, 24 });
    context.restore();
}

}  // namespace folivan
