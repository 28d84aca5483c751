#pragma once
// Moves an outline found on a smaller picture (the camera's viewfinder frame) onto the page's edges in
// the larger picture it is scaled to (the still): each side is searched for, within the smaller
// picture's pixel size, where the picture steps from what lies outside to the brighter paper inside,
// and the corners are where the moved sides meet. Plain functions, safe on any thread; the image must
// not change while they read it.

#include <array>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace folivan {

class EdgeRefinement {
public:
    // Corners top-left, top-right, bottom-left, bottom-right in pixels of the upright image.
    using Corners = std::array<platform::Point, 4>;

    // The corners with each side moved onto the page's edge within radius pixels of where it was, kept
    // a pixel inside the paper so that no ground shows along the page's border. A side where the
    // picture shows no such edge stays where it was.
    static Corners refinedCorners(const platform::Image& image, const Corners& corners, double radius);
};

}  // namespace folivan
