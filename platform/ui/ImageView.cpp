/*
 * Places an image within the view's bounds according to the content mode and draws it there.
 * imageRect() does the work: it scales for the fill and fit modes and leaves the rest to
 * unscaledRect(), and draw() paints into the result. The rectangle may reach outside the bounds,
 * and nothing here clips it.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/ui/DrawingContext.h"

namespace platform {
namespace {

// The picture at its own size, against the edge or corner the mode names (centred along a free axis).
Rect unscaledRect(const Rect& b, Size size, ContentMode mode) {
    // Start centred on both axes; each switch then moves one axis, and corner modes appear in
    // both. A picture 40 wide in bounds from 0 to 100 starts at x 30, or at 60 for the right-hand
    // modes.
    double x = b.midX() - size.width / 2, y = b.midY() - size.height / 2;
    switch (mode) {
        case ContentMode::Left:
        case ContentMode::TopLeft:
        case ContentMode::BottomLeft:
            x = b.minX();
            break;
        case ContentMode::Right:
        case ContentMode::TopRight:
        case ContentMode::BottomRight:
            x = b.maxX() - size.width;
            break;
        default:
            break;
    }
    switch (mode) {
        case ContentMode::Top:
        case ContentMode::TopLeft:
        case ContentMode::TopRight:
            y = b.minY();
            break;
        case ContentMode::Bottom:
        case ContentMode::BottomLeft:
        case ContentMode::BottomRight:
            y = b.maxY() - size.height;
            break;
        default:
            break;
    }
    return { x, y, size.width, size.height };
}

}  // namespace

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const Rect& frame) : ImageView() { setFrame(frame); }

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView() {
    m_image = std::move(image);
    // The view takes the image's size at the origin; a null image leaves the frame alone.
    if (m_image) setFrame({ { 0, 0 }, m_image->size() });
}

Rect ImageView::imageRect() const {
    Rect b = bounds();
    if (!m_image) return b;
    Size size = m_image->size();
    // An empty picture would divide by zero below.
    if (size.width <= 0 || size.height <= 0) return b;
    double sx = b.width() / size.width, sy = b.height() / size.height;
    switch (contentMode()) {
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // The smaller factor keeps the whole picture visible, the larger covers the bounds.
            // For a 200 by 100 picture in 100 by 100 bounds the factors are 0.5 and 1: fit gives
            // 100 by 50 at y 25, fill gives 200 by 100 at x -50.
            double s = contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            Size fitted{ size.width * s, size.height * s };
            return { b.midX() - fitted.width / 2, b.midY() - fitted.height / 2, fitted.width, fitted.height };
        }
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        default:
            return unscaledRect(b, size, contentMode());
    }
}

// The offered size is ignored: the answer is the image's own size, whatever the content mode.
Size ImageView::sizeThatFits(Size) const { return m_image ? m_image->size() : Size{}; }

void ImageView::draw(DrawingContext& context, const Rect&) {
    if (m_image) context.drawImage(*m_image, imageRect());
}

}  // namespace platform
