#pragma once
// The label inside a banner: its text as a plain label draws it, and the banner's icon at its top left.
// Main thread only.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace folivan {

class BannerAlertLabel : public platform::Label {
public:
    using Label::Label;

    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<const platform::Image> icon) { change(m_icon, std::move(icon)); }

    void draw(platform::DrawingContext& context, const platform::Rect& rect) override;
    std::string typeName() const override { return "BannerAlertLabel"; }

private:
    std::shared_ptr<const platform::Image> m_icon;
};

}  // namespace folivan
