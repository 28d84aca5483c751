/*
 * Holds one fraction and paints it as a rounded filled part over a rounded track. setProgress
 * changes the fraction directly or inside an animation block, and draw derives the filled width
 * from the value it finds.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

#include "platform/ui/Animation.h"
#include "platform/ui/DrawingContext.h"

namespace platform {

ProgressView::ProgressView(Style style) : m_style(style) {
    setFrame({ 0, 0, 150, style == Style::Bar ? 11.0 : 9.0 });
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(float progress, bool animated) {
    float clamped = std::clamp(progress, 0.0f, 1.0f);
    if (!animated) {
        m_progress = clamped;
        return;
    }
    Animation::animate(Animation::defaultDuration, [this, clamped] { m_progress = clamped; });
}

void ProgressView::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    // Half the height as radius makes the ends round. At 150 points wide, a progress of 0.5 fills
    // 75.
    double radius = b.height() / 2;
    Color track = m_style == Style::Bar ? Color::white(0.35) : Color::white(0.85);
    context.fillRect(b, track, radius);
    Rect filled{ b.x(), b.y(), b.width() * m_progress, b.height() };
    if (filled.width() > 0) context.fillRect(filled, { 0.2, 0.45, 0.9, 1 }, radius);
}

}  // namespace platform
