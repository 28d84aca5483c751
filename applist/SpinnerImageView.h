#pragma once
// An image view that shows a turning grey spinner over its whole area while it has no image, and stops
// it once an image is set. The spinner is made on first use. Main thread only.

#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

namespace folivan {

class SpinnerImageView : public platform::ImageView {
public:
    using ImageView::ImageView;

    void setImage(std::shared_ptr<const platform::Image> image) override;
    void didMoveToSuperview() override;
    // Makes the spinner when missing and lets it turn exactly while there is no image.
    void updateSpinner();

    platform::ActivityIndicatorView* spinner() const { return m_spinner.get(); }
    std::string typeName() const override { return "SpinnerImageView"; }

private:
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
};

}  // namespace folivan
