#pragma once
// The label inside a banner: the banner's icon at its top left, and its text beside it, wrapped onto as
// many lines as it needs. Main thread only.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace folivan {

class BannerAlertLabel : public platform::Label {
public:
    // Kept free of text at either side: the icon's place at the left and as much at the right, so that the
    // text stays centred across the whole width.
    static constexpr double iconRoom = 32;

    using Label::Label;

    // How much taller than one line the whole text is in a label of that width.
    double heightBeyondOneLine(double width) const;

    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<const platform::Image> icon) { change(m_icon, std::move(icon)); }

    void draw(platform::DrawingContext& context, const platform::Rect& rect) override;
    std::string typeName() const override { return "BannerAlertLabel"; }

private:
    std::shared_ptr<const platform::Image> m_icon;
};

}  // namespace folivan
