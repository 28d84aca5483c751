#pragma once
// The bundle's pictures by name: "name" (or "name.png") is the PNG file resources/images/name.png; a name
// ending in "@2x" has scale 2. Each is read once and shared. Safe from any thread.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace platform {

class BundleImage {
public:
    // The picture, or nullptr when the bundle has none of that name.
    static std::shared_ptr<const Image> named(const std::string& name);
};

}  // namespace platform
