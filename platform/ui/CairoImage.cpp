#include "platform/ui/CairoImage.h"

#include <cairo.h>

namespace platform {
namespace {

std::uint32_t* surfaceRow(cairo_surface_t* surface, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                            static_cast<std::size_t>(y) *
                                                cairo_image_surface_get_stride(surface));
}

}  // namespace

cairo_surface_t* CairoImage::surfaceFromBitmap(const Bitmap& bitmap) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.row(y);
        std::uint32_t* out = surfaceRow(surface, y);
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            std::uint32_t alpha = bitmap.isOpaque() ? 255 : p[3];
            out[x] = alpha << 24 | std::uint32_t{ p[0] } << 16 | std::uint32_t{ p[1] } << 8 | p[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

std::shared_ptr<Image> CairoImage::imageFromSurface(cairo_surface_t* surface, double scale) {
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    Bitmap bitmap = Bitmap::allocate(width, height, false);
    if (bitmap.isNull()) return nullptr;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* in = surfaceRow(surface, y);
        std::uint8_t* out = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = in[x] >> 16 & 0xff;
            out[1] = in[x] >> 8 & 0xff;
            out[2] = in[x] & 0xff;
            out[3] = in[x] >> 24;
        }
    }
    return std::make_shared<Image>(bitmap, scale);
}

}  // namespace platform
