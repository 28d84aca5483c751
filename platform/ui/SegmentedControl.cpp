/*
 * Shows a row of equally wide segments and keeps track of the chosen one. The subviews are the
 * segments: their count and order give the indexes, so nothing else may be added as a subview. A
 * lifted touch is matched to a segment by its frame, and the choice then goes through
 * setSelectedSegmentIndex, which sets both the index and the chosen flag that each segment draws
 * from. Only the touch path sends value-changed.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/DrawingContext.h"

namespace platform {

void SegmentedControl::Segment::draw(DrawingContext& context, const Rect&) {
    auto* control = dynamic_cast<SegmentedControl*>(superview());
    Color tint = control ? control->tintColor() : Color::gray();
    Rect b = bounds();
    // The chosen segment is lit in the selection blue, the others stay in the tint, a little deeper so
    // that white titles read on them.
    context.fillRect(b, m_chosen ? Color{ 0.02, 0.45, 0.9, 1 }
                                 : Color{ tint.red * 0.85, tint.green * 0.85, tint.blue * 0.85, tint.alpha });
    context.strokeRect(b, Color::darkGray(), 1);
    if (m_image) {
        Size size = m_image->size();
        context.drawImage(*m_image,
                          { b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height });
    } else {
        Rect area = b.insetBy(4, 0);
        // The title starts at 13 points and shrinks no further than 13 * 0.6 = 7.8 to fit the
        // area.
        Font font = TextLayout::fittingFont(m_title, Font::boldSystemFont(titleSize), area.width(),
                                            titleSize * minimumTitleScale);
        context.drawText(m_title, area, { font, TextAlignment::Center }, Color::white());
    }
    // A segment's own tint is painted last, over the title or picture, so its alpha decides how
    // much of them still shows.
    if (m_tintColor) context.fillRect(b, *m_tintColor);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& items) {
    for (size_t i = 0; i < items.size(); ++i) insertSegment(items[i], i);
}

void SegmentedControl::insertSegment(const std::string& title, size_t index, bool) {
    insertSubview(std::make_shared<Segment>(title), index);
    // Keeps the same segment chosen when one goes in at or before it: with 1 chosen, an insertion
    // at 1 makes it 2. No choice (-1) is below every index and stays. The moved segment carries
    // its chosen flag along.
    if (m_selectedSegmentIndex >= static_cast<int>(index)) ++m_selectedSegmentIndex;
    setNeedsLayout();
    layoutIfNeeded();
}

void SegmentedControl::removeAllSegments() {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    m_selectedSegmentIndex = -1;
}

SegmentedControl::Segment* SegmentedControl::segment(size_t index) const {
    // The cast is unchecked and relies on every subview being a Segment.
    return index < subviews().size() ? static_cast<Segment*>(subviews()[index].get()) : nullptr;
}

void SegmentedControl::setImage(std::shared_ptr<const Image> image, size_t index) {
    if (Segment* shown = segment(index)) shown->setImage(std::move(image));
}

std::string SegmentedControl::titleForSegment(size_t index) const {
    Segment* s = segment(index);
    return s ? s->title() : std::string();
}

void SegmentedControl::setEnabled(bool enabled, size_t index) {
    if (Segment* s = segment(index)) s->setEnabled(enabled);
}

bool SegmentedControl::isEnabledForSegment(size_t index) const {
    Segment* s = segment(index);
    return s && s->isEnabled();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // With three segments, 3 or -5 becomes -1, and the loop below then clears the flag on all of
    // them.
    m_selectedSegmentIndex = index >= 0 && static_cast<size_t>(index) < numberOfSegments() ? index : -1;
    for (size_t i = 0; i < numberOfSegments(); ++i)
        segment(i)->setChosen(static_cast<int>(i) == m_selectedSegmentIndex);
}

int SegmentedControl::segmentAt(Point location) const {
    for (size_t i = 0; i < numberOfSegments(); ++i)
        if (segment(i)->frame().contains(location)) return static_cast<int>(i);
    return -1;
}

void SegmentedControl::layoutSubviews() {
    size_t count = numberOfSegments();
    if (count == 0) return;
    Rect b = bounds();
    double width = b.width() / count;
    for (size_t i = 0; i < count; ++i) segment(i)->setFrame({ b.x() + i * width, b.y(), width, b.height() });
}

void SegmentedControl::endTracking(Point location, bool inside, const Event& event) {
    int index = inside ? segmentAt(location) : -1;
    // A lift outside, on the chosen segment or on a disabled one changes nothing and sends
    // nothing.
    if (index < 0 || index == m_selectedSegmentIndex || !isEnabledForSegment(static_cast<size_t>(index)))
        return;
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ValueChanged, &event);
}

void SegmentedControl::draw(DrawingContext& context, const Rect&) {
    context.fillRect(bounds(), m_tintColor, 4);
}

}  // namespace platform
