#pragma once
// The disclosure arrow of a table cell (a chevron pointing right) drawn in a colour of the caller's
// choice, for accessory views on dark cells. Main thread only.

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class DisclosureArrowView : public View {
public:
    explicit DisclosureArrowView(const Color& color);
    static std::shared_ptr<DisclosureArrowView> make(const Color& color) {
        return std::make_shared<DisclosureArrowView>(color);
    }

    const Color& arrowColor() const { return m_arrowColor; }

    void draw(DrawingContext& context, const Rect& rect) override;
    std::string typeName() const override { return "DisclosureArrowView"; }

private:
    Color m_arrowColor;
};

}  // namespace platform
