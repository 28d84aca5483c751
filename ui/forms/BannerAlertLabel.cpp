#include "ui/forms/BannerAlertLabel.h"

#include "platform/ui/DrawingContext.h"

namespace folivan {

using namespace platform;

void BannerAlertLabel::draw(DrawingContext& context, const Rect& rect) {
    drawText(context, rect);
    if (m_icon) context.drawImage(*m_icon, { rect.x() + 4, rect.y() + 4, 24, 24 });
}

}  // namespace folivan
