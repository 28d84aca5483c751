#pragma once
// The label of a grid section's header and of the grid's month labels: an optional 24-point icon at the
// left, the text 34 points in, and a 2-point rule under both, 15 points above the bottom edge, all under
// the label's shadow. Main thread only; its owner sets text, colours, shadow and frame.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace folivan {

class ThumbnailScrollSectionLabel : public platform::Label {
public:
    explicit ThumbnailScrollSectionLabel(std::shared_ptr<const platform::Image> icon = nullptr)
        : m_icon(std::move(icon)) {}

    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void draw(platform::DrawingContext& context, const platform::Rect& rect) override;
    std::string typeName() const override { return "ThumbnailScrollSectionLabel"; }

private:
    std::shared_ptr<const platform::Image> m_icon;
};

}  // namespace folivan
