/*
 * Copies pixels between bitmaps and cairo image surfaces, one 32-bit word at a time. Both
 * directions pass each word through swapRedAndBlue, which is its own inverse. Cairo must be told
 * of direct access to its memory: a surface is flushed before it is read and marked dirty after it
 * is written.
 */
#include "platform/ui/CairoImage.h"

#include <cairo.h>

#include <bit>
#include <cstring>

namespace platform {
namespace {

// The stride counts bytes, so the offset is added before the cast to words.
std::uint32_t* surfaceRow(cairo_surface_t* surface, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                            static_cast<std::size_t>(y) *
                                                cairo_image_surface_get_stride(surface));
}

// Cairo's words and the images' bytes differ only in where red and blue stand: a pixel moves as one word,
// not as four bytes, which a pass over every pixel of every frame feels.
std::uint32_t swapRedAndBlue(std::uint32_t word) {
    static_assert(std::endian::native == std::endian::little, "R, G, B, A bytes are read as one word");
    // Bytes 11 22 33 44 (hex) read as 0x44332211 and become 0x44112233: green and alpha stay in
    // place.
    return (word & 0xff00ff00u) | (word >> 16 & 0xffu) | (word & 0xffu) << 16;
}

}  // namespace

cairo_surface_t* CairoImage::surfaceFromBitmap(const Bitmap& bitmap) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    // Cairo reports failure through an error surface, not null, so callers check its status.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    // An opaque bitmap's stored alpha is overridden with 255.
    const std::uint32_t opaque = bitmap.isOpaque() ? 0xff000000u : 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* in = bitmap.row(y);
        std::uint32_t* out = surfaceRow(surface, y);
        for (int x = 0; x < bitmap.width(); ++x) {
            std::uint32_t word;
            // memcpy asks no alignment of the byte row.
            std::memcpy(&word, in + 4 * x, sizeof word);
            out[x] = swapRedAndBlue(word) | opaque;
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
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = swapRedAndBlue(in[x]);
            std::memcpy(out + 4 * x, &word, sizeof word);
        }
    }
    return std::make_shared<Image>(bitmap, scale);
}

}  // namespace platform
