/*
 * Shows bar items as subviews in a single row. A change of items or style rebuilds the views and
 * lays them out at once, and layoutSubviews then walks m_items and m_itemViews in step, so both
 * must keep the same length and order.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/DrawingContext.h"

namespace platform {

Toolbar::Toolbar(const Rect& frame) : View(frame) {}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    m_items = std::move(items);
    rebuild(false);
}

void Toolbar::setBarStyle(BarStyle style) {
    change(m_barStyle, style);
    rebuild(true);
}

void Toolbar::rebuild(bool restyled) {
    std::vector<std::shared_ptr<View>> before = std::move(m_itemViews);
    m_itemViews.clear();
    // Spaces get a null entry, which keeps each view at its item's index.
    for (auto& item : m_items)
        m_itemViews.push_back(item->isSpace() ? nullptr : item->viewIn(*this, m_barStyle, restyled));
    BarButtonItem::replaceViews(*this, before, m_itemViews);
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::layoutSubviews() {
    constexpr double gap = 8;
    Rect b = bounds();
    double fixed = gap;
    int flexible = 0;
    for (auto& item : m_items) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            ++flexible;
        else
            fixed += item->preferredWidth() + gap;
    }
    // In a 320-wide bar, two 60-wide buttons around one flexible space make fixed 8 + 68 + 68 =
    // 144, so the space gets 176 and the second button ends at 312.
    double share = flexible ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = b.x() + gap;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const auto& item = m_items[i];
        double width =
            item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace ? share : item->preferredWidth();
        if (auto& view = m_itemViews[i]) view->setFrame({ x, b.midY() - 15, width, 30 });
        x += width + (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace ? 0 : gap);
    }
}

void Toolbar::draw(DrawingContext& context, const Rect&) {
    context.fillRect(bounds(), barColor(m_barStyle, m_translucent));
}

}  // namespace platform
