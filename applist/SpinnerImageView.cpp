/*
 * A new image and a move to another superview both end in updateSpinner, which sets the spinner
 * from the current state alone, so the order of the two calls does not matter.
 */
#include "applist/SpinnerImageView.h"

namespace folivan {

void SpinnerImageView::setImage(std::shared_ptr<const platform::Image> image) {
    // Stored first, because updateSpinner reads image() back.
    ImageView::setImage(std::move(image));
    updateSpinner();
}

void SpinnerImageView::didMoveToSuperview() { updateSpinner(); }

void SpinnerImageView::updateSpinner() {
    if (!m_spinner) {
        m_spinner =
            std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::Gray);
        addSubview(m_spinner);
    }
    m_spinner->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_spinner->setFrame(bounds());
    if (image())
        m_spinner->stopAnimating();
    else
        m_spinner->startAnimating();
}

}  // namespace folivan
