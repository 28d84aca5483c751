#pragma once
// Pictures that arrive as bytes from outside (PNG or JPEG, told apart by their signature), decoded only
// when the size their header declares is within the caller's bound, so a small file cannot claim a huge
// picture. Stateless; safe from any thread.

#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace platform {

class ImageDecoder {
public:
    // Width and height in pixels as the header declares them; nothing for bytes that are neither format.
    static std::optional<std::pair<int, int>> pixelSize(const Data& bytes);
    // The picture, or null for bytes that do not decode or declare a side longer than maxSide.
    static std::shared_ptr<Image> decode(const Data& bytes, int maxSide);
};

}  // namespace platform
