#pragma once
// The corner string a page carries from the shot ("{x, y}|{x, y}|{x, y}|{x, y}": top-left, top-right,
// bottom-left, bottom-right in the photo's pixels), read strictly so that a damaged or hostile string can
// only lead to edge detection, never to an outline outside the photo or one the warp cannot follow.
// Plain functions; any thread.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "imaging/Rectangle3D.h"
#include "platform/graphics/Geometry.h"

namespace folivan {

class SavedCorners {
public:
    using Points = std::array<platform::Point, 4>;

    // The four points, each written "{x, y}" with finite numbers and joined by "|"; nothing for any other
    // text (three or five parts, missing braces, trailing characters, not-a-number, infinities).
    static std::optional<Points> parse(const std::string& text);

    // The page outline of the points in a width x height photo: each point rounded to whole pixels towards
    // the page's middle and clamped into the photo, the camera set from the photo and the 3-D page
    // computed. Nothing when two corners coincide or three lie on one line, or the 3-D page cannot be
    // computed.
    static std::shared_ptr<Rectangle3D> outline(const Points& points, int width, int height);

private:
    static std::optional<platform::Point> parsePoint(const std::string& text);
    static bool isDegenerate(const std::array<std::shared_ptr<Npoint>, 4>& corners);
};

}  // namespace folivan
