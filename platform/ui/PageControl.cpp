/*
 * Keeps the current page within the page count and turns a tap into a step of one page. Both
 * setters clamp silently; only a tap that moves the page sends the event.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"

namespace platform {

void PageControl::setNumberOfPages(int pages) {
    change(m_numberOfPages, std::max(0, pages));
    // Clamps again after a shrink: on page 4 of 5, a count of 3 gives page 2.
    setCurrentPage(m_currentPage);
}

void PageControl::setCurrentPage(int page) {
    change(m_currentPage, std::clamp(page, 0, std::max(0, m_numberOfPages - 1)));
}

void PageControl::endTracking(Point location, bool inside, const Event& event) {
    if (!inside || m_numberOfPages < 2) return;
    // Matches the dot position in draw(): page 1 of 5 lies 16 points left of the middle.
    double currentX = bounds().midX() + (m_currentPage - (m_numberOfPages - 1) / 2.0) * dotSpacing;
    int page = std::clamp(m_currentPage + (location.x > currentX ? 1 : -1), 0, m_numberOfPages - 1);
    if (page == m_currentPage) return;
    change(m_currentPage, page);
    sendActionsForControlEvents(ValueChanged, &event);
}

void PageControl::draw(DrawingContext& context, const Rect&) {
    if (m_hidesForSinglePage && m_numberOfPages <= 1) return;
    Rect b = bounds();
    for (int i = 0; i < m_numberOfPages; ++i) {
        double x = b.midX() + (i - (m_numberOfPages - 1) / 2.0) * dotSpacing;
        context.fillEllipse({ x - 3.5, b.midY() - 3.5, 7, 7 },
                            Color::white(1.0, i == m_currentPage ? 1.0 : 0.35));
    }
}

}  // namespace platform
