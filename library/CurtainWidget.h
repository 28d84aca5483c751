#pragma once
// One half of the page library's curtain: a control that shows one picture unscaled, clipped to its own
// frame and pinned to its top edge (the top content mode) or to its bottom edge (any other mode), so each
// half keeps its own end of the picture however its frame moves. Main thread only; its screen owns it.

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

namespace folivan {

class CurtainWidget : public platform::Control {
public:
    CurtainWidget();
    ~CurtainWidget() override;

    void setImage(std::shared_ptr<const platform::Image> image) { m_imageView->setImage(std::move(image)); }
    const std::shared_ptr<const platform::Image>& image() const { return m_imageView->image(); }
    // Chooses the pinning and the resizing that goes with it.
    void setContentMode(platform::ContentMode mode);
    const std::shared_ptr<platform::ImageView>& imageView() const { return m_imageView; }

    void layoutSubviews() override;
    std::string typeName() const override { return "CurtainWidget"; }

private:
    std::shared_ptr<platform::ImageView> m_imageView{ std::make_shared<platform::ImageView>() };
};

}  // namespace folivan
