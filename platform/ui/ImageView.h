#pragma once
// A view that shows an image, scaled by its content mode (scale to fill by default). Not interactive by
// default. Main thread only.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(std::shared_ptr<const Image> image);

    const std::shared_ptr<const Image>& image() const { return m_image; }
    virtual void setImage(std::shared_ptr<const Image> image) { change(m_image, std::move(image)); }

    // Where the image is drawn within the bounds under the content mode.
    Rect imageRect() const;
    Size sizeThatFits(Size size) const override;
    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "ImageView"; }

private:
    std::shared_ptr<const Image> m_image;
};

}  // namespace platform
