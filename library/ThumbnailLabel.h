#pragma once
// The title strip under a thumbnail tile: a label whose text keeps 5 points from either side.
// Main thread only; the tile owns it.

#include "platform/ui/Label.h"

namespace folivan {

class ThumbnailLabel : public platform::Label {
public:
    void drawText(platform::DrawingContext& context, const platform::Rect& rect) override;
    std::string typeName() const override { return "ThumbnailLabel"; }
};

}  // namespace folivan
