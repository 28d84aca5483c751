/*
 * Places the label by the width of the view it was shown in, which it holds weakly: for a width of
 * 320 it rests at x = 220 and waits out of sight at x = 420.
 */
#include "capture/PageCountLabel.h"

#include "platform/ui/Animation.h"

namespace folivan {

double PageCountLabel::viewWidth() const {
    auto view = m_view.lock();
    return view ? view->bounds().width() : 0;
}

void PageCountLabel::showInView(const std::shared_ptr<platform::View>& view, bool animated) {
    m_view = view;
    setAutoresizingMask(FlexibleLeftMargin);
    const double W = viewWidth();
    if (!animated) {
        setFrame({ W - 100, 15, 100, 20 });
        view->addSubview(shared_from_this());
        return;
    }
    setFrame({ W + 100, 15, 100, 20 });
    view->addSubview(shared_from_this());
    auto self = shared_from_this();
    platform::Animation::animate(0.45, [self, W] { self->setFrame({ W - 100, 15, 100, 20 }); });
}

void PageCountLabel::dismiss(bool) {
    const double W = viewWidth();
    setFrame({ W - 100, 15, 100, 20 });
    // The caller may drop its pointer right after dismiss, so both blocks hold the label until it
    // has left its superview.
    auto self = std::static_pointer_cast<PageCountLabel>(shared_from_this());
    platform::Animation::animate(
        0.25,
        [self, W] {
            self->setFrame({ W + 100, 15, 100, 20 });
        },
        [self](bool) {
            self->m_view.reset();
            if (self->superview()) self->removeFromSuperview();
        });
}

// The text keeps 5 points free at each side, so 100 points of label leave 90 for it.
void PageCountLabel::drawText(platform::DrawingContext& context, const platform::Rect& rect) {
    Label::drawText(context, { rect.x() + 5, rect.y(), rect.width() - 10, rect.height() });
}

}  // namespace folivan
