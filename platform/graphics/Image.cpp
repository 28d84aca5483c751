/*
 * Derives an image's shown size in points and the transform that places stored pixels within it.
 * Both read the same scale and orientation, so the transformed pixel area matches the reported
 * size.
 */
#include "platform/graphics/Image.h"

namespace platform {

// Zero, negative and NaN scales all fail this test and become 1, keeping later divisors nonzero.
Image::Image(Bitmap bitmap, double scale, Orientation orientation)
    : m_bitmap(std::move(bitmap)), m_scale(scale > 0 ? scale : 1), m_orientation(orientation) {}

Size Image::size() const {
    double width = m_bitmap.width() / m_scale, height = m_bitmap.height() / m_scale;
    return swapsWidthAndHeight(m_orientation) ? Size{height, width} : Size{width, height};
}

AffineTransform Image::orientationTransform() const {
    double w = m_bitmap.width(), h = m_bitmap.height();
    AffineTransform turn;
    switch (m_orientation) {
        case Up:
            turn = {1, 0, 0, 1, 0, 0};
            break;
        case Down:
            turn = {-1, 0, 0, -1, w, h};
            break;
        case Left:
            turn = {0, -1, 1, 0, 0, w};
            break;
        case Right:
            turn = {0, 1, -1, 0, h, 0};
            break;
        case UpMirrored:
            turn = {-1, 0, 0, 1, w, 0};
            break;
        case DownMirrored:
            turn = {1, 0, 0, -1, 0, h};
            break;
        case LeftMirrored:
            turn = {0, 1, 1, 0, 0, 0};
            break;
        case RightMirrored:
            turn = {0, -1, -1, 0, h, w};
            break;
    }
    // The offsets above are in pixels, so scaling comes last: for Left at 400 by 300 and scale 2,
    // stored (0, 0) goes to (0, 400), then (0, 200).
    return turn.concat(AffineTransform::scale(1 / m_scale, 1 / m_scale));
}

}  // namespace platform
