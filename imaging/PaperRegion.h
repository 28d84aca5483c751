#pragma once
// The page as a region: the sheet the camera is aimed at, grown out from the middle of the picture over
// a coarse grid of cells for as long as neighbouring cells look alike, its outline simplified to four
// corners and then set on the page's edge in the picture's own pixels. Unlike the scan lines in from
// the borders it never sees the ground's own edges (grain, stripes, planks), so narrow pages between
// wide stretches of textured ground are found as well as wide ones. Used by the page-edge detector on
// its caller's thread; reads the record, which must stay unchanged meanwhile.

#include <array>
#include <functional>
#include <optional>

#include "imaging/kes_image.h"

namespace folivan {

class PaperRegion {
public:
    struct Corner {
        double x;
        double y;
    };
    // Top-left, top-right, bottom-left, bottom-right as they lie in the picture, in pixel coordinates
    // (pixel i spans i .. i + 1).
    using Outline = std::array<Corner, 4>;
    struct Found {
        Outline corners;
        // Top, left, right, bottom: how well the edge points along each side fit one line, on the
        // scale of the scan-line search's line scores.
        std::array<float, 4> values;
    };

    // What the check of an outline's sides makes of it: taken in doubt where a side might be the
    // crisp edge of a band of shadow rather than the page's border.
    enum class Verdict { Refused, Taken, TakenInDoubt };

    // REQUIRES: an 'RGBA' or 'BGRA' record of at least 96 x 96 pixels.
    explicit PaperRegion(const kes_image_struct& image) : m_image(image) {}

    // The outline of the page around the picture's middle that check takes (the regions grown with
    // each likeness are offered best fitting first); nullopt when check takes none, or the region
    // there does not have a page's shape, or reaches the picture's border (a sheet that fills the
    // picture, a page cut off by the border, or no page at all).
    std::optional<Found> find(const std::function<Verdict(const Found&)>& check) const;

private:
    const kes_image_struct& m_image;
};

}  // namespace folivan
