/*
 * Sets up the image view inside the control and turns a requested content mode into the corner the
 * picture is pinned to, while layoutSubviews keeps the image view as large as the control.
 */
#include "library/CurtainWidget.h"

namespace folivan {

using platform::ContentMode;
using platform::View;

CurtainWidget::CurtainWidget() : Control(platform::Rect::null()) {
    setClipsToBounds(true);
    m_imageView->setFrame(platform::Rect::null());
    m_imageView->setClipsToBounds(true);
    addSubview(m_imageView);
}

CurtainWidget::~CurtainWidget() { m_imageView->removeFromSuperview(); }

void CurtainWidget::setContentMode(ContentMode mode) {
    bool top = mode == ContentMode::Top;
    // The flexible margin lies opposite the pinned edge, so that edge keeps its distance.
    setAutoresizingMask(View::FlexibleWidth | (top ? View::FlexibleBottomMargin : View::FlexibleTopMargin));
    ContentMode pinned = top ? ContentMode::TopLeft : ContentMode::BottomLeft;
    m_imageView->setContentMode(pinned);
    View::setContentMode(pinned);
}

void CurtainWidget::layoutSubviews() {
    m_imageView->setFrame(bounds());
    Control::layoutSubviews();
}

}  // namespace folivan
