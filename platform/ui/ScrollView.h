#pragma once
// A view that shows a part of a larger content: its bounds' origin is the content offset. A finger
// dragging on it moves the content (within the content size); screens move it with setContentOffset.
// When the delegate names a zoom view, two fingers pinching on it scale that view between the minimum
// and maximum zoom scale (screens set it with setZoomScale); the content size follows the zoom view.
// Main thread only.

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    // A finger has moved far enough to drag the content (a form ends its editing here).
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The subview that zooming scales; none (the default) keeps the scroll view from zooming.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    // After every change of the zoom scale, from a pinch or from setZoomScale.
    virtual void scrollViewDidZoom(ScrollView&) {}
    // The fingers of a pinch lifted; scale is the zoom scale they left.
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
    // The finger of a drag lifted; willDecelerate tells that the content glides on (then the end of
    // the glide is reported).
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

class ScrollView : public View {
public:
    // A scroll view shows its content only inside its own frame: rows scrolled past its edge, or taller
    // than a sheet it stands in, are not drawn over what lies beyond.
    ScrollView() { setClipsToBounds(true); }
    explicit ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    Point contentOffset() const { return bounds().origin; }
    // Moves the content; an animated move reports its end to the delegate once the animation is over.
    void setContentOffset(Point offset, bool animated = false);
    // The largest offset that still shows content in every direction.
    Point maximumContentOffset() const;
    // Moves the least needed to show rect (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    bool isScrollAnimating() const { return m_scrollAnimations > 0; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool isDragging() const { return m_dragging; }
    // A lifted finger that still moved fast lets the content glide on for a moment; off by default, so
    // that a drag ends where the finger left it.
    bool isDecelerationEnabled() const { return m_decelerationEnabled; }
    void setDecelerationEnabled(bool enabled) { m_decelerationEnabled = enabled; }
    bool isDecelerating() const { return m_decelerating; }

    // Zooming. Limits do not change the current scale; setZoomScale keeps the scale within them.
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale) { m_minimumZoomScale = scale; }
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale) { m_maximumZoomScale = scale; }
    double zoomScale() const { return m_zoomScale; }
    // Scales the delegate's zoom view by scale (its top-left corner at the content's origin), makes the
    // content size its bounds' size times scale and tells the delegate; nothing is scaled while the
    // delegate names no zoom view.
    void setZoomScale(double scale, bool animated = false);
    bool isZooming() const { return m_zooming; }

    // Whether the bars showing the position are drawn while the content moves.
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate.lock(); }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        m_scrollDelegate = std::move(delegate);
    }

    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;
    std::string typeName() const override { return "ScrollView"; }

protected:
    // The offset changed (the table lays its rows out again here).
    virtual void didScroll();
    // A view grown past its content moves back within it.
    void boundsSizeDidChange() override;

private:
    std::shared_ptr<View> zoomView();
    // Applies scale to the zoom view, keeping the content point under anchor (in this view's
    // coordinates) where it is; no anchor keeps the offset.
    void applyZoom(double scale, const Point* anchor);
    // Two fingers of this view's touches in the event, or none.
    std::vector<Touch*> pinchTouches(const Event& event) const;
    void pinch(const std::vector<Touch*>& fingers, const Event& event);
    // The touches are over (lifted or taken by a recogniser): ends the pinch and the drag.
    void endTouches(bool lifted);

    Size m_contentSize;
    bool m_scrollEnabled{ true };
    bool m_pagingEnabled{ false };
    bool m_dragging{ false };
    int m_scrollAnimations{ 0 };
    bool m_decelerationEnabled{ false };
    bool m_decelerating{ false };
    Point m_velocity;
    double m_lastMoveTime{ 0 };
    double m_minimumZoomScale{ 1 };
    double m_maximumZoomScale{ 1 };
    double m_zoomScale{ 1 };
    bool m_zooming{ false };
    double m_pinchStartDistance{ 0 };
    double m_pinchStartScale{ 1 };
    double m_lastPinchTime{ -1 };
    bool m_showsHorizontalScrollIndicator{ true };
    bool m_showsVerticalScrollIndicator{ true };
    std::weak_ptr<ScrollViewDelegate> m_scrollDelegate;
};

}  // namespace platform
