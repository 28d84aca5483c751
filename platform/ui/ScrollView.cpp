/*
 * Scrolls by moving the origin of its own bounds, which is the content offset, and zooms by
 * scaling one subview that the delegate names. In touchesMoved exactly two fingers lead through
 * pinch to applyZoom, while other touches drag through setContentOffset. endTouches closes either
 * gesture and may start a glide. An offset change passes through didScroll, which lays out before
 * the delegate hears of it. m_dragging, m_zooming and m_decelerating carry the phase from one
 * touch event to the next.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Animation.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace platform {
namespace {

// A lift faster than this (points per second) glides on for glideSeconds, over the distance the finger
// would have gone in glideDistanceSeconds.
constexpr double glideSpeed = 200;
constexpr double glideSeconds = 0.3;
// A lift at 1000 points per second glides 150 points, unless the content ends sooner.
constexpr double glideDistanceSeconds = 0.15;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// Content smaller than the view gives 0, not a negative limit, so the clamps to this range stay
// valid.
Point ScrollView::maximumContentOffset() const {
    return { std::max(0.0, m_contentSize.width - bounds().width()),
             std::max(0.0, m_contentSize.height - bounds().height()) };
}

// The offset is taken as given, with no limit to the content. An offset equal to the current one
// causes neither layout nor a scroll call to the delegate.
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
    // A count, not a flag, because a second animated scroll can start before the first has ended.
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
    // The far edge is handled first and the near edge second, so the near edge wins when rect is
    // larger than the view. With a height of 100 at offset 0, a rect from 150 to 300 first gives
    // 200, then 150, which shows its top.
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
    // A larger view leaves less to scroll: with content 1000 high, growing from 400 to 600 pulls
    // an offset of 600 back to 400.
    if (offset.x > limit.x || offset.y > limit.y)
        setContentOffset({ std::min(offset.x, limit.x), std::min(offset.y, limit.y) });
}

void ScrollView::didScroll() {
    setNeedsLayout();
    layoutIfNeeded();
    if (auto delegate = scrollDelegate()) delegate->scrollViewDidScroll(*this);
}

std::shared_ptr<View> ScrollView::zoomView() {
    auto delegate = scrollDelegate();
    auto view = delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
    // Only a direct subview will do, since applyZoom places it in this view's coordinates.
    return view && view->superview() == this ? view : nullptr;
}

void ScrollView::setZoomScale(double scale, bool animated) {
    // The inner minimum keeps the bounds in order for std::clamp when the minimum scale is set
    // above the maximum; the maximum then applies.
    scale = std::clamp(scale, std::min(m_minimumZoomScale, m_maximumZoomScale), m_maximumZoomScale);
    if (!animated) {
        applyZoom(scale, nullptr);
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    Animation::animate(0.3, [weak, scale] {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->applyZoom(scale, nullptr);
    });
}

// Scales the zoom view, resizes the content to match and keeps the anchor, a point in this view's
// coordinates, where it is on screen. Without an anchor the offset is only limited to the new
// content. Without a zoom view the scale is stored and nothing else happens.
void ScrollView::applyZoom(double scale, const Point* anchor) {
    auto view = zoomView();
    double before = m_zoomScale;
    m_zoomScale = scale;
    if (!view) return;
    Point offset = contentOffset();
    Rect b = view->bounds();
    view->setTransform(AffineTransform::scale(scale, scale));
    // The bounds do not change with the transform, so b is the unscaled size. Half the scaled size
    // as centre keeps the top left corner at the content's origin: 400 by 300 at scale 2 is
    // centred at (400, 300) in content of 800 by 600.
    view->setCentre({ b.width() * scale / 2, b.height() * scale / 2 });
    m_contentSize = { b.width() * scale, b.height() * scale };
    if (anchor && before > 0) {
        double grow = scale / before;
        // The anchor's distance from the view's edge stays the same while its place in the content
        // grows. With offset 100, anchor 150 and a growth of 2, the new offset is 300 - 50 = 250.
        // The clamp below may still shift it near the content's edges.
        offset = { anchor->x * grow - (anchor->x - offset.x), anchor->y * grow - (anchor->y - offset.y) };
    }
    Point limit = maximumContentOffset();
    offset = { std::clamp(offset.x, 0.0, limit.x), std::clamp(offset.y, 0.0, limit.y) };
    if (offset != contentOffset()) {
        setBounds({ offset, bounds().size });
        didScroll();
    }
    if (auto delegate = scrollDelegate()) delegate->scrollViewDidZoom(*this);
}

// Gives the two fingers resting on this view or its descendants, or an empty list for any other
// number.
std::vector<Touch*> ScrollView::pinchTouches(const Event& event) const {
    std::vector<Touch*> fingers;
    for (Touch* touch : event.allTouches()) {
        if (touch->phase() == Touch::Phase::Ended || touch->phase() == Touch::Phase::Cancelled) continue;
        if (touch->view() && (touch->view() == this || touch->view()->isDescendantOf(this)))
            fingers.push_back(touch);
    }
    if (fingers.size() != 2) fingers.clear();
    return fingers;
}

void ScrollView::pinch(const std::vector<Touch*>& fingers, const Event& event) {
    // Every group of touches (one per touched subview) brings the same event: one step per event.
    if (event.timestamp() == m_lastPinchTime) return;
    m_lastPinchTime = event.timestamp();
    Point a = fingers[0]->locationInView(this), b = fingers[1]->locationInView(this);
    double spread = distance(a, b);
    if (!m_zooming) {
        // The start distance comes from the previous locations, so the move that starts the pinch
        // already counts towards the zoom.
        Point a0 = fingers[0]->previousLocationInView(this), b0 = fingers[1]->previousLocationInView(this);
        m_pinchStartDistance = distance(a0, b0);
        m_pinchStartScale = m_zoomScale;
        // Fingers less than a point apart give no usable divisor; the next event tries again.
        if (m_pinchStartDistance < 1) return;
        m_zooming = true;
    }
    // Measured from the start of the pinch, not the last step, so clamping does not add up:
    // fingers going from 100 to 150 points apart at scale 1 give 1.5.
    double scale = std::clamp(m_pinchStartScale * spread / m_pinchStartDistance,
                              std::min(m_minimumZoomScale, m_maximumZoomScale), m_maximumZoomScale);
    Point centre{ (a.x + b.x) / 2, (a.y + b.y) / 2 };
    applyZoom(scale, &centre);
}

void ScrollView::touchesBegan(const std::vector<Touch*>&, const Event&) {
    // Clearing m_decelerating also silences the completion of a glide still under way, which
    // checks it before telling the delegate.
    m_dragging = false;
    m_decelerating = false;
    m_velocity = {};
}

void ScrollView::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (touches.empty()) return;
    auto fingers = pinchTouches(event);
    if (!fingers.empty()) {
        // Two fingers do not scroll, even when zooming is not possible.
        if (m_maximumZoomScale > m_minimumZoomScale && zoomView()) pinch(fingers, event);
        return;
    }
    // After a pinch, the finger that stays down does not scroll until endTouches has cleared
    // m_zooming.
    if (!m_scrollEnabled || m_zooming) return;
    Touch* touch = touches.front();
    Point now = touch->locationInView(nullptr), before = touch->previousLocationInView(nullptr);
    // The distance covered before the drag starts is not made up for, so the content does not jump
    // by 10 points.
    if (!m_dragging && touch->distanceMoved() < 10) return;
    if (!m_dragging) {
        m_dragging = true;
        // Holds the view in case the delegate lets go of it during the call.
        auto keep = shared_from_this();
        if (auto delegate = scrollDelegate()) delegate->scrollViewWillBeginDragging(*this);
    }
    double elapsed = event.timestamp() - m_lastMoveTime;
    m_lastMoveTime = event.timestamp();
    if (elapsed > 0) m_velocity = { (now.x - before.x) / elapsed, (now.y - before.y) / elapsed };
    Point limit = maximumContentOffset();
    Point offset = contentOffset();
    // The offset runs against the finger: moving up by 20 points raises it by 20, and the content
    // follows the finger.
    setContentOffset({ std::clamp(offset.x - (now.x - before.x), 0.0, limit.x),
                       std::clamp(offset.y - (now.y - before.y), 0.0, limit.y) });
}

void ScrollView::touchesEnded(const std::vector<Touch*>&, const Event& event) {
    // The pinch goes on while one of its two fingers still rests on the view.
    auto all = event.allTouches();
    bool othersRest = std::any_of(all.begin(), all.end(), [this](Touch* t) {
        return t->phase() != Touch::Phase::Ended && t->phase() != Touch::Phase::Cancelled && t->view() &&
               (t->view() == this || t->view()->isDescendantOf(this));
    });
    if (!othersRest) endTouches(true);
}

void ScrollView::touchesCancelled(const std::vector<Touch*>&, const Event&) { endTouches(false); }

// Ends a pinch, a drag or both; a cancelled touch passes false and so does not glide.
void ScrollView::endTouches(bool lifted) {
    auto keep = shared_from_this();
    if (m_zooming) {
        m_zooming = false;
        // Lets the next pinch take its first step whatever that event's timestamp.
        m_lastPinchTime = -1;
        auto view = zoomView();
        if (auto delegate = scrollDelegate())
            delegate->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
    }
    if (!m_dragging) return;
    m_dragging = false;
    Point offset = contentOffset(), limit = maximumContentOffset();
    // The velocity is the finger's, hence the minus: at offset 300, a lift at -1000 points per
    // second aims for 450. At the content's edge the target equals the offset and no glide starts.
    Point glide{ std::clamp(offset.x - m_velocity.x * glideDistanceSeconds, 0.0, limit.x),
                 std::clamp(offset.y - m_velocity.y * glideDistanceSeconds, 0.0, limit.y) };
    bool decelerate = lifted && m_decelerationEnabled &&
                      std::hypot(m_velocity.x, m_velocity.y) > glideSpeed && glide != offset;
    // Set before the delegate is called, as the glide's completion reports the end only while this
    // is still true.
    m_decelerating = decelerate;
    if (auto delegate = scrollDelegate()) delegate->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate) return;
    std::weak_ptr<View> weak = weak_from_this();
    Animation::animate(
        glideSeconds,
        [weak, glide] {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->setContentOffset(glide);
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self || !self->m_decelerating) return;
            self->m_decelerating = false;
            if (auto delegate = self->scrollDelegate()) delegate->scrollViewDidEndDecelerating(*self);
        });
}

}  // namespace platform
