#pragma once
// A container that lets touches on its own empty area through to the views behind it, while its
// subviews still receive theirs. Main thread only.

#include "platform/ui/View.h"

namespace folivan {

class TransparentView : public platform::View {
public:
    // Made in code: drawn at the main screen's scale. Views from layouts use the plain constructor.
    explicit TransparentView(const platform::Rect& frame);
    TransparentView() = default;

    platform::View* hitTest(platform::Point point, const platform::Event* event) override;
    std::string typeName() const override { return "TransparentView"; }
};

}  // namespace folivan
