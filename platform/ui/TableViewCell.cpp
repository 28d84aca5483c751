/*
 * Builds the row's view tree once, according to the style, and then divides the width from the
 * right: accessoryRect() claims the edge, the content view gets what is left, the image takes its
 * left end and layoutLabels() shares out the rest. draw() paints only what has no view of its own:
 * the selection ground, the separator and the built-in marks. It finds the marks' place through
 * the same accessoryRect(), so marks and content agree on where the edge is.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"

namespace platform {

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    m_textLabel->setFont(style == Style::Value2 ? Font::boldSystemFont(12) : Font::boldSystemFont(17));
    if (style == Style::Value2) {
        m_textLabel->setTextColor({ 0.32, 0.4, 0.57, 1 });
        m_textLabel->setTextAlignment(TextAlignment::Right);
    }
    // The default style leaves the pointer null, and layoutLabels() relies on that to give the
    // text label the whole area.
    if (style != Style::Default) {
        m_detailTextLabel = std::make_shared<Label>();
        m_detailTextLabel->setFont(style == Style::Value2
                                       ? Font::boldSystemFont(15)
                                       : Font::systemFont(style == Style::Subtitle ? 14 : 17));
        m_detailTextLabel->setTextColor(style == Style::Value1     ? Color{ 0.22, 0.33, 0.53, 1 }
                                        : style == Style::Subtitle ? Color::gray()
                                                                   : Color::black());
        if (style == Style::Value1) m_detailTextLabel->setTextAlignment(TextAlignment::Right);
    }
    m_contentView->setFrame(bounds());
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_contentView);
    // Image and labels hang from the content view, not from the cell, so an accessory narrows them
    // together.
    m_contentView->addSubview(m_imageView);
    m_contentView->addSubview(m_textLabel);
    if (m_detailTextLabel) m_contentView->addSubview(m_detailTextLabel);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 keeps it behind the content view. Passing null just removes the old one.
    if (m_backgroundView) insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView) addSubview(m_accessoryView);
    setNeedsLayout();
}

// The change is immediate: the animated flag has no effect here, though an override may use it.
void TableViewCell::setSelected(bool selected, bool) { change(m_selected, selected); }

void TableViewCell::setHighlighted(bool highlighted, bool) { change(m_highlighted, highlighted); }

// A custom view wins over the type and keeps its own size, centred in height: one of 50 by 30 in a
// 320 by 44 cell sits at (260, 7). A built-in mark starts at 290, and no accessory gives a rect of
// no width at the right edge.
Rect TableViewCell::accessoryRect() const {
    Rect b = bounds();
    if (m_accessoryView) {
        Size size = m_accessoryView->bounds().size;
        return { b.maxX() - margin - size.width, b.midY() - size.height / 2, size.width, size.height };
    }
    if (m_accessoryType == AccessoryType::None) return { b.maxX(), b.y(), 0, b.height() };
    return { b.maxX() - margin - indicatorWidth, b.y(), indicatorWidth, b.height() };
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    if (m_backgroundView) m_backgroundView->setFrame(b);
    Rect accessory = accessoryRect();
    if (m_accessoryView) m_accessoryView->setFrame(accessory);
    // With a built-in mark in a cell 320 wide the content gets 290; with no accessory width it
    // gets all 320, without losing a margin.
    double contentWidth = accessory.width() > 0 ? accessory.x() - b.x() : b.width();
    m_contentView->setFrame({ b.x(), b.y(), contentWidth, b.height() });
    double x = margin;
    if (auto image = m_imageView->image()) {
        Size size = image->size();
        // An image is only ever shrunk, keeping its proportions: 100 by 88 in a row 44 high
        // becomes 50 by 44, and the text starts at 70. The test for zero height avoids a division
        // by zero.
        double height = std::min(size.height, b.height());
        double width = size.height > 0 ? size.width * height / size.height : 0;
        m_imageView->setFrame({ margin, (b.height() - height) / 2, width, height });
        x = margin + width + margin;
    } else {
        m_imageView->setFrame({});
    }
    // Held at zero because a wide image can leave less than nothing for the text.
    layoutLabels({ x, 0, std::max(0.0, contentWidth - x - margin), b.height() });
}

void TableViewCell::layoutLabels(const Rect& area) {
    if (!m_detailTextLabel) {
        m_textLabel->setFrame(area);
        return;
    }
    switch (m_style) {
        case Style::Value1: {
            // The detail takes the width it needs, up to half. In an area 300 wide a detail asking
            // for 200 gets 150, and the text gets 140 after the margin.
            double detail = std::min(area.width() / 2, m_detailTextLabel->sizeThatFits(area.size).width);
            m_detailTextLabel->setFrame({ area.maxX() - detail, area.y(), detail, area.height() });
            m_textLabel->setFrame(
                { area.x(), area.y(), std::max(0.0, area.width() - detail - margin), area.height() });
            break;
        }
        case Style::Value2:
            // A fixed column, so that the labels line up from row to row, with a gap of 6 before
            // the detail at 73.
            m_textLabel->setFrame({ area.x(), area.y(), 67, area.height() });
            m_detailTextLabel->setFrame(
                { area.x() + 73, area.y(), std::max(0.0, area.width() - 73), area.height() });
            break;
        default:
            // Only the subtitle style gets here, as the default one has returned above. In a row
            // 44 high the text spans 0 to 24 and the detail 22 to 42.
            m_textLabel->setFrame({ area.x(), area.y(), area.width(), area.height() / 2 + 2 });
            m_detailTextLabel->setFrame({ area.x(), area.midY(), area.width(), area.height() / 2 - 2 });
            break;
    }
}

// The platform's dark blue, white on a lit row; a row whose text is light sits on a dark ground, where
// the mark takes the text's colour to be seen.
Color TableViewCell::checkmarkColor() const {
    if ((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None) return Color::white();
    Color text = m_textLabel->textColor();
    // Made opaque, so that faint text still gives a solid mark.
    return text.luminance() > 0.5 ? text.withAlpha(1) : Color{ 0.2, 0.3, 0.5, 1 };
}

void TableViewCell::draw(DrawingContext& context, const Rect&) {
    Rect b = bounds();
    // Painted first, so that the separator and the mark lie on top. Selection style None keeps the
    // flags but shows no ground.
    if ((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None)
        context.fillRect(
            b, m_selectionStyle == SelectionStyle::Gray ? Color::gray() : Color{ 0.02, 0.45, 0.9, 1 });
    if (m_separatorColor) context.fillRect({ b.x(), b.maxY() - 1, b.width(), 1 }, *m_separatorColor);
    if (m_accessoryView) return;
    Rect a = accessoryRect();
    if (m_accessoryType == AccessoryType::DisclosureIndicator)
        context.strokePolyline(
            { { a.x() + 6, a.midY() - 6 }, { a.x() + 12, a.midY() }, { a.x() + 6, a.midY() + 6 } },
            Color::gray(), 3);
    else if (m_accessoryType == AccessoryType::Checkmark)
        context.strokePolyline(
            { { a.x() + 2, a.midY() }, { a.x() + 7, a.midY() + 6 }, { a.x() + 17, a.midY() - 8 } },
            checkmarkColor(), 3);
    else if (m_accessoryType == AccessoryType::DetailDisclosureButton)
        context.fillEllipse({ a.x(), a.midY() - 10, 20, 20 }, { 0.1, 0.4, 0.9, 1 });
}

}  // namespace platform
