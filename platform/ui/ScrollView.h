#pragma once
// A view that shows a part of a larger content: its bounds' origin is the content offset. A finger
// dragging on it moves the content (within the content size); screens move it with setContentOffset.
// Main thread only.

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View {
public:
    ScrollView() = default;
    explicit ScrollView(const Rect& frame) : View(frame) {}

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

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate.lock(); }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        m_scrollDelegate = std::move(delegate);
    }

    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    std::string typeName() const override { return "ScrollView"; }

protected:
    // The offset changed (the table lays its rows out again here).
    virtual void didScroll();
    // A view grown past its content moves back within it.
    void boundsSizeDidChange() override;

private:
    Size m_contentSize;
    bool m_scrollEnabled{ true };
    bool m_pagingEnabled{ false };
    bool m_dragging{ false };
    int m_scrollAnimations{ 0 };
    std::weak_ptr<ScrollViewDelegate> m_scrollDelegate;
};

}  // namespace platform
