#include "platform/ui/ScrollView.h"

#include <algorithm>

#include "platform/ui/Animation.h"
#include "platform/ui/Touch.h"

namespace platform {

Point ScrollView::maximumContentOffset() const {
    return { std::max(0.0, m_contentSize.width - bounds().width()),
             std::max(0.0, m_contentSize.height - bounds().height()) };
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    auto move = [this, offset] {
        if (offset == contentOffset()) return;
        setBounds({ offset, bounds().size });
        didScroll();
    };
    if (!animated) {
        move();
        return;
    }
    ++m_scrollAnimations;
    std::weak_ptr<View> weak = weak_from_this();
    Animation::animate(0.3, move, [weak](bool) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        --self->m_scrollAnimations;
        if (auto delegate = self->scrollDelegate()) delegate->scrollViewDidEndScrollingAnimation(*self);
    });
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point offset = contentOffset();
    Rect b = bounds();
    if (rect.maxY() > b.maxY()) offset.y = rect.maxY() - b.height();
    if (rect.minY() < offset.y) offset.y = rect.minY();
    if (rect.maxX() > b.maxX()) offset.x = rect.maxX() - b.width();
    if (rect.minX() < offset.x) offset.x = rect.minX();
    Point limit = maximumContentOffset();
    setContentOffset({ std::clamp(offset.x, 0.0, limit.x), std::clamp(offset.y, 0.0, limit.y) }, animated);
}

void ScrollView::boundsSizeDidChange() {
    Point limit = maximumContentOffset();
    Point offset = contentOffset();
    if (offset.x > limit.x || offset.y > limit.y)
        setContentOffset({ std::min(offset.x, limit.x), std::min(offset.y, limit.y) });
}

void ScrollView::didScroll() {
    setNeedsLayout();
    layoutIfNeeded();
    if (auto delegate = scrollDelegate()) delegate->scrollViewDidScroll(*this);
}

void ScrollView::touchesBegan(const std::vector<Touch*>&, const Event&) { m_dragging = false; }

void ScrollView::touchesMoved(const std::vector<Touch*>& touches, const Event&) {
    if (!m_scrollEnabled || touches.empty()) return;
    Touch* touch = touches.front();
    Point now = touch->locationInView(nullptr), before = touch->previousLocationInView(nullptr);
    if (!m_dragging && touch->distanceMoved() < 10) return;
    m_dragging = true;
    Point limit = maximumContentOffset();
    Point offset = contentOffset();
    setContentOffset({ std::clamp(offset.x - (now.x - before.x), 0.0, limit.x),
                       std::clamp(offset.y - (now.y - before.y), 0.0, limit.y) });
}

void ScrollView::touchesEnded(const std::vector<Touch*>&, const Event&) {}

}  // namespace platform
