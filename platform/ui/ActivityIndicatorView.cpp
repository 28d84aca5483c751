/*
 * Draws twelve spokes of rising opacity around the centre and ties the view's visibility to its
 * animating state.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/ui/DrawingContext.h"

namespace platform {

ActivityIndicatorView::ActivityIndicatorView(Style style) : m_style(style) {
    double side = style == Style::WhiteLarge ? 37 : 20;
    setFrame({ 0, 0, side, side });
    setUserInteractionEnabled(false);
    // Matches the initial fields: not animating, and hidden when stopped.
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    change(m_animating, true);
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    change(m_animating, false);
    if (m_hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    // Takes effect at once on a stopped spinner; a running one stays visible until stopAnimating
    // applies the setting.
    if (!m_animating) setHidden(hides);
}

void ActivityIndicatorView::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    Color color = m_style == Style::Gray ? Color::gray() : Color::white();
    double radius = std::min(b.width(), b.height()) / 2;
    for (int i = 0; i < 12; ++i) {
        // Spokes stand 30 degrees apart, with opacity from 0.25 at the first to 1 at the last. A
        // side of 20 gives a radius of 10, so each runs from 4.5 to 9.5.
        double angle = i * M_PI / 6;
        Point inner{ b.midX() + std::cos(angle) * radius * 0.45, b.midY() + std::sin(angle) * radius * 0.45 };
        Point outer{ b.midX() + std::cos(angle) * radius * 0.95, b.midY() + std::sin(angle) * radius * 0.95 };
        context.strokePolyline({ inner, outer }, color.withAlpha(0.25 + 0.75 * i / 11.0), radius * 0.18);
    }
}

}  // namespace platform
