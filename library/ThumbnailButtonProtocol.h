#pragma once
// What a thumbnail tile tells its owner (the grid, or the details screen): taps, delete taps, picture
// changes and the phases of a drag. Taps and drags arrive on the main thread, imageChanged on the thread
// that reported the picture.

#include "platform/graphics/Geometry.h"

namespace folivan {

class ThumbnailButton;

class ThumbnailButtonProtocol {
public:
    virtual ~ThumbnailButtonProtocol() = default;
    virtual void thumbnailButtonClicked(ThumbnailButton& button) = 0;
    virtual void thumbnailDeleteClicked(ThumbnailButton& button) = 0;
    virtual void imageChanged() = 0;
    virtual void thumbnailDragBegin(ThumbnailButton& button) = 0;
    // position: the touch in the button's superview.
    virtual void thumbnailDragged(ThumbnailButton& button, platform::Point position) = 0;
    virtual void thumbnailDragEnded(ThumbnailButton& button, platform::Point position) = 0;
};

}  // namespace folivan
