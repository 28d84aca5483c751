#pragma once
// A picture as the system passes it around: decoded pixels, a scale (pixels per point) and the
// orientation in which the stored pixels are to be shown. Immutable; shared by std::shared_ptr and safe
// to read from any thread.

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class Image {
  public:
    // How the stored pixels are turned for showing, in the phone platform's numbering.
    enum Orientation : int {
        Up = 0,
        Down = 1,           // half turn
        Left = 2,           // stored pixels shown turned a quarter turn counterclockwise
        Right = 3,          // stored pixels shown turned a quarter turn clockwise
        UpMirrored = 4,     // left and right swapped
        DownMirrored = 5,   // top and bottom swapped
        LeftMirrored = 6,   // transposed: stored rows shown as columns, first row leftmost
        RightMirrored = 7,  // transposed the other way: first stored row shown rightmost, bottom up
    };

    // REQUIRES: a bitmap that is not null and a scale above 0.
    explicit Image(Bitmap bitmap, double scale = 1, Orientation orientation = Up);

    const Bitmap& bitmap() const { return m_bitmap; }
    double scale() const { return m_scale; }
    Orientation imageOrientation() const { return m_orientation; }
    // Size in points, as shown: the orientation's quarter turns swap width and height.
    Size size() const;
    // Maps stored pixel positions (top-left origin, y down) to shown positions in points.
    AffineTransform orientationTransform() const;

    static bool swapsWidthAndHeight(Orientation orientation) {
        return orientation == Left || orientation == Right || orientation == LeftMirrored ||
               orientation == RightMirrored;
    }

  private:
    Bitmap m_bitmap;
    double m_scale{1};
    Orientation m_orientation{Up};
};

}  // namespace platform
