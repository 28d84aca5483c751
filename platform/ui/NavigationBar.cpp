/*
 * Builds the bar's views from the top item and the one beneath it. show() stores both items and
 * the back action, rebuild() turns them into title and button views, swaps these for the earlier
 * ones and asks for layout, and layoutSubviews() places the buttons first and fits the title into
 * what they leave. The items are held as raw pointers and read again on a style or size change, so
 * they must live as long as the bar shows them.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/NavigationItem.h"

namespace platform {

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    m_titleLabel->setFont(Font::boldSystemFont(20));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setTextColor(Color::white());
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(11);
    addSubview(m_titleLabel);
}

void NavigationBar::setBarStyle(BarStyle style) {
    change(m_barStyle, style);
    rebuild(true);
}

void NavigationBar::show(const NavigationItem* top, const NavigationItem* previous,
                         std::function<void()> back) {
    m_top = top;
    m_previous = previous;
    m_back = std::move(back);
    rebuild(false);
}

void NavigationBar::rebuild(bool restyled) {
    // The old views are gathered before the members are overwritten, since replaceViews() needs
    // both sets. Either list may hold null for an absent title view or left view.
    std::vector<std::shared_ptr<View>> before = m_rightViews;
    before.insert(before.end(), { m_titleView, m_leftView });
    m_titleLabel->setText(m_top ? m_top->title() : std::string());
    m_titleView = m_top ? m_top->titleView() : nullptr;
    // A title view takes the title's place.
    m_titleLabel->setHidden(m_titleView != nullptr);
    std::shared_ptr<BarButtonItem> left = m_top ? m_top->leftBarButtonItem() : nullptr;
    // The top item's own left button wins over a back button.
    if (!left && m_previous && m_top && !m_top->hidesBackButton()) {
        std::string title =
            m_previous->backBarButtonItem() ? m_previous->backBarButtonItem()->title() : m_previous->title();
        // An explicit back item keeps its title even if it crowds the bar; only a borrowed screen
        // title gives way for lack of room.
        if (title.empty() || (!m_previous->backBarButtonItem() && backTitleCutsTitle(title)))
            title = localized("Back");
        if (!m_backItem || m_backItem->title() != title)
            m_backItem = std::make_shared<BarButtonItem>(title, BarButtonItem::Style::Bordered,
                                                         [this](BarButtonItem&) {
                                                             // Going back can call show(), which replaces m_back
                                                             // while it runs, so a local copy is called.
                                                             auto back = m_back;
                                                             if (back) back();
                                                         });
        left = m_backItem;
    } else {
        m_backItem.reset();
    }
    m_leftView = left ? left->viewIn(*this, m_barStyle, restyled) : nullptr;
    m_rightViews.clear();
    if (m_top)
        for (const auto& item : m_top->rightBarButtonItems())
            if (item) m_rightViews.push_back(item->viewIn(*this, m_barStyle, restyled));
    std::vector<std::shared_ptr<View>> after = m_rightViews;
    after.insert(after.end(), { m_titleView, m_leftView });
    BarButtonItem::replaceViews(*this, before, after);
    setNeedsLayout();
    layoutIfNeeded();
}

bool NavigationBar::backTitleCutsTitle(const std::string& backTitle) const {
    if (!m_top || m_top->titleView() || m_top->title().empty() || bounds().width() <= 0) return false;
    // Counts the gaps as layoutSubviews() does: the left margin, the gap after the back button and
    // the right margin. A 60 point button alone uses 75, leaving 245 of a 320 point bar.
    double used = 5 + BarButtonItem(backTitle, BarButtonItem::Style::Bordered, {}).preferredWidth() + 5 + 5;
    for (const auto& item : m_top->rightBarButtonItems())
        if (item) used += item->preferredWidth() + 5;
    Font smallest = Font::boldSystemFont(std::max(m_titleLabel->minimumFontSize(), 1.0));
    double wanted = smallest.sizeOfText(m_top->title(), { 1e6, 1e6 }, LineBreakMode::Clip, 1).width;
    return wanted > bounds().width() - used;
}

// A turn changes the room the title has beside the back button.
void NavigationBar::boundsSizeDidChange() {
    // Without a back button no title choice depends on the width, and layout alone is enough.
    if (m_backItem) rebuild(false);
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    double left = 5, right = 5;
    if (m_leftView) {
        double width =
            m_backItem ? m_backItem->preferredWidth() : m_top->leftBarButtonItem()->preferredWidth();
        m_leftView->setFrame({ b.x() + 5, b.midY() - 15, width, 30 });
        left += width + 5;
    }
    // The first right item sits at the edge, the next ones to its left (views made in that order).
    size_t shown = 0;
    for (const auto& item :
         m_top ? m_top->rightBarButtonItems() : std::vector<std::shared_ptr<BarButtonItem>>{}) {
        // rebuild() made no view for a null item, so the view index moves only for real ones. The
        // size check covers items added since the views were made.
        if (!item || shown >= m_rightViews.size()) continue;
        double width = item->preferredWidth();
        m_rightViews[shown++]->setFrame({ b.maxX() - right - width, b.midY() - 15, width, 30 });
        right += width + 5;
    }
    // The title stands in the middle of the bar when the buttons leave it room there, else in the room
    // between them.
    double side = std::max(left, right);
    // The wider side is kept free on both sides to stay centred: with left 75 and right 5 in a 320
    // point bar, the title gets 170 points from x 75.
    Rect title(b.x() + side, b.y(), std::max(0.0, b.width() - 2 * side), b.height());
    double wanted = m_titleLabel->sizeThatFits({ b.width(), b.height() }).width;
    if (wanted > title.width()) {
        double room = std::max(0.0, b.width() - left - right);
        double width = std::min(wanted, room);
        // With the same bar and a wanted width of 200, centring would start at 60, under the left
        // button, so the title moves to 75. The upper limit, 115 here, keeps it off the right
        // buttons.
        double x = std::clamp(b.midX() - width / 2, b.x() + left, b.maxX() - right - width);
        title = Rect(x, b.y(), width, b.height());
    }
    m_titleLabel->setFrame(title);
    // A title view is only centred there and keeps its own size.
    if (m_titleView) m_titleView->setCentre(title.centre());
}

void NavigationBar::draw(DrawingContext& context, const Rect&) {
    context.fillRect(bounds(), barColor(m_barStyle, m_translucent));
}

}  // namespace platform
