#pragma once
// What the camera screen hears from the capture manager: each frame (on the capture queue, borrowed for
// the call only) and the result of each still (on the main thread).

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "imaging/kes_image.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace folivan {

// The picture, then its EXIF dictionary when the still has one; empty when the still's bytes give no
// picture.
using PhotoMetadata = std::vector<std::variant<std::shared_ptr<platform::Image>, platform::Value>>;

class CaptureManagerDelegate {
public:
    virtual ~CaptureManagerDelegate() = default;
    // REQUIRES: done with the record and its pixels before returning.
    virtual void captureManagerGotImage(kes_image_struct* image) = 0;
    virtual void captureManagerTookPhotoWithMetadata(const PhotoMetadata& metadata) = 0;
    virtual void captureManagerFailedToTakePhoto(const std::string& error) = 0;
};

}  // namespace folivan
