/*
 * Gives the button its look from its frame and fades its colours by changing their alpha alone.
 * The frame must be set before applyLook, which takes the corner radius from it: a height of 30
 * gives a radius of 15, and a later change of height keeps the old radius.
 */
#include "capture/OverlayButton.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"

namespace folivan {

using platform::Color;

std::shared_ptr<OverlayButton> OverlayButton::make(const platform::Rect& frame) {
    auto button = std::make_shared<OverlayButton>();
    button->setFrame(frame);
    button->applyLook();
    return button;
}

void OverlayButton::applyLook() {
    titleLabel().setTextColor(Color::black());
    titleLabel().setBackgroundColor(Color::clear());
    setTitleColor(Color::black(), platform::Normal);
    setBackgroundColor(Color::clear());
    layer().setBackgroundColor(Color::white(1.0, 0.5));
    layer().setBorderWidth(1.0);
    layer().setBorderColor(Color::black());
    layer().setCornerRadius(frame().size.height / 2);
}

void OverlayButton::setHidden(bool hidden, bool animated) {
    const double titleAlpha = hidden ? 0 : 1.0;
    const double backgroundAlpha = hidden ? 0 : 0.5;
    auto fade = [this, titleAlpha, backgroundAlpha] {
        setTitleColor(Color::black().withAlpha(titleAlpha), platform::Normal);
        layer().setBackgroundColor(layer().backgroundColor().withAlpha(backgroundAlpha));
        layer().setBorderColor(layer().borderColor().withAlpha(titleAlpha));
    };
    if (!animated) {
        fade();
        setHidden(hidden);
        return;
    }
    // The end of the fade holds the button weakly, so a button released meanwhile is not kept
    // alive for the hidden flag.
    std::weak_ptr<View> weak = weak_from_this();
    platform::Animation::animate(0.25, fade, [weak, hidden](bool) {
        if (auto view = weak.lock()) view->setHidden(hidden);
    });
}

}  // namespace folivan
