/*
 * Draws with cairo on a private ARGB32 surface and converts between it and the caller's memory.
 * The constructor loads the memory into the surface, drawing calls change only the surface and set
 * m_drawn, and flush() writes all pixels back. The user transform is kept in m_transform and
 * handed to cairo for one operation at a time, so between calls the cairo matrix stays the
 * identity.
 */
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace platform {

namespace {

// Cairo keeps pixels as native-endian 32-bit words A, R, G, B (premultiplied).
std::uint32_t packed(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Red 255, green 128, blue 0, alpha 255 become 0xFFFF8000. The byte order in memory depends on
    // the machine, so RGBA bytes cannot simply be copied across.
    return std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// The weights 77, 150 and 29 add up to 256, so the shift by 8 divides by their sum and 128 rounds.
// A pixel with three equal channels keeps its value exactly, so untouched grey pixels survive the
// trip through the surface.
std::uint8_t greyOf(std::uint32_t pixel) {
    std::uint32_t r = pixel >> 16 & 0xff, g = pixel >> 8 & 0xff, b = pixel & 0xff;
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

std::uint32_t* surfaceRow(cairo_surface_t* surface, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                            static_cast<std::size_t>(y) *
                                                cairo_image_surface_get_stride(surface));
}

// On failure this returns cairo's error surface rather than null, so the caller must check its
// status and destroy it either way.
cairo_surface_t* surfaceOf(const Bitmap& bitmap) {
    cairo_surface_t* surface = cairo_image_surface_create(
        bitmap.isOpaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.row(y);
        std::uint32_t* out = surfaceRow(surface, y);
        for (int x = 0; x < bitmap.width(); ++x, p += 4) {
            out[x] = packed(p[0], p[1], p[2], bitmap.isOpaque() ? 255 : p[3]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Transforms that put pixel centres on pixel centres: quarter turns, mirrors, whole-pixel moves.
bool landsOnPixels(const AffineTransform& t) {
    auto whole = [](double v) { return v == std::floor(v); };
    auto unit = [](double v) { return v == 0 || v == 1 || v == -1; };
    // The unit test alone would let through a shear or a collapsed axis, such as a = b = 1, so one
    // diagonal has to be zero and the other not. A quarter turn moved by 5 passes; a scale of 2 or
    // a move of 0.5 does not.
    bool axesKept =
        (t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0) || (t.a == 0 && t.d == 0 && t.b != 0 && t.c != 0);
    return axesKept && unit(t.a) && unit(t.b) && unit(t.c) && unit(t.d) && whole(t.tx) && whole(t.ty);
}

// Cairo's fields run xx, yx, xy, yy, x0, y0, so both sides map x to a*x + c*y + tx.
cairo_matrix_t cairoMatrix(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, std::size_t bytesPerRow,
                                                     std::uint8_t* memory, Format format) {
    std::size_t pixelBytes = format == Format::RGBA ? 4 : 1;
    if (width <= 0 || height <= 0 || !memory || bytesPerRow < pixelBytes * static_cast<std::size_t>(width)) {
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports failure through an error surface, not a null pointer, and that is
        // destroyed like any other.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_unique<BitmapContext>(width, height, bytesPerRow, memory, format, surface);
}

BitmapContext::BitmapContext(int width, int height, std::size_t bytesPerRow, std::uint8_t* memory,
                             Format format, cairo_surface_t* surface)
    : m_width(width),
      m_height(height),
      m_bytesPerRow(bytesPerRow),
      m_memory(memory),
      m_format(format),
      m_surface(surface),
      m_cairo(cairo_create(surface)) {
    // Drawing blends over the caller's existing pixels, and writeMemory() later rewrites every
    // pixel, so the surface must start as a copy of them.
    readMemory();
}

std::shared_ptr<Image> BitmapContext::render(int width, int height, const std::function<void(BitmapContext&)>& draw) {
    Bitmap bitmap = Bitmap::allocate(width, height, false);
    if (bitmap.isNull()) return nullptr;
    // allocate() leaves the pixels uncleared and the context reads them when it is made, so they
    // have to be zeroed first.
    std::memset(bitmap.mutablePixels(), 0, bitmap.bytesPerRow() * static_cast<std::size_t>(height));
    {
        // The context lives only in this block: its destructor flushes the drawing into the bitmap
        // before the image is made from it.
        auto context = create(width, height, bitmap.bytesPerRow(), bitmap.mutablePixels(), Format::RGBA);
        if (!context) return nullptr;
        draw(*context);
    }
    return std::make_shared<Image>(bitmap);
}

BitmapContext::~BitmapContext() {
    flush();
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_surface);
}

void BitmapContext::concatenate(const AffineTransform& transform) {
    // With a scale of 2 in force, adding a move by (10, 0) shifts later drawing by 20 pixels.
    m_transform = transform.concat(m_transform);
}

void BitmapContext::drawBitmap(const Bitmap& bitmap) {
    if (bitmap.isNull()) return;
    cairo_surface_t* source = surfaceOf(bitmap);
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS) {
        cairo_save(m_cairo);
        cairo_matrix_t matrix = cairoMatrix(m_transform);
        cairo_set_matrix(m_cairo, &matrix);
        // Set after the matrix, because cairo fixes a source to the user space in force at this
        // moment.
        cairo_set_source_surface(m_cairo, source, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(m_cairo);
        // Filtering at the border then reads repeated edge pixels instead of transparent ones,
        // which keeps scaled edges from fading. The rectangle below stops the padding from showing
        // outside the bitmap.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern,
                                 landsOnPixels(m_transform) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_rectangle(m_cairo, 0, 0, bitmap.width(), bitmap.height());
        cairo_fill(m_cairo);
        cairo_restore(m_cairo);
        m_drawn = true;
    }
    cairo_surface_destroy(source);
}

void BitmapContext::drawImage(const Image& image, const Rect& rect) {
    Size size = image.size();
    if (size.width <= 0 || size.height <= 0) return;
    AffineTransform saved = m_transform;
    // Points pass through these three steps in reverse: orientation, scale, move. An image of 200
    // x 100 drawn into a rectangle of 100 x 50 at (10, 20) is halved, and its far corner lands on
    // (110, 70).
    concatenate(AffineTransform::translation(rect.origin.x, rect.origin.y));
    concatenate(AffineTransform::scale(rect.size.width / size.width, rect.size.height / size.height));
    concatenate(image.orientationTransform());
    drawBitmap(image.bitmap());
    m_transform = saved;
}

// Adds a unit circle stretched to the rectangle: for 40 x 20 at (10, 20) the centre is (30, 30)
// and the radii are 20 and 10. The transform is multiplied onto the current matrix, not set, so
// that the offset from paintUnder() stays in pixels. Callers start a new path, as cairo_arc()
// would join an existing point by a line, and turn away empty rectangles, since cairo rejects a
// zero scale. The path survives cairo_restore().
void BitmapContext::ellipsePath(const Rect& rect) {
    Rect r = rect.standardized();
    cairo_matrix_t matrix = cairoMatrix(m_transform);
    cairo_save(m_cairo);
    cairo_transform(m_cairo, &matrix);
    cairo_translate(m_cairo, r.midX(), r.midY());
    cairo_scale(m_cairo, r.width() / 2, r.height() / 2);
    cairo_arc(m_cairo, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cairo);
}

void BitmapContext::fillEllipse(const Rect& rect, Rgba color) {
    if (rect.isEmpty() || color.alpha <= 0) return;
    // The shadow goes first so that the shape covers it.
    m_shadow.paintUnder(m_cairo, [&] { ellipsePath(rect); });
    cairo_new_path(m_cairo);
    ellipsePath(rect);
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_fill(m_cairo);
    m_drawn = true;
}

void BitmapContext::strokeEllipse(const Rect& rect, Rgba color, double lineWidth) {
    if (rect.isEmpty() || color.alpha <= 0 || lineWidth <= 0) return;
    cairo_new_path(m_cairo);
    ellipsePath(rect);
    // The line width is in user space, as the path is.
    cairo_matrix_t matrix = cairoMatrix(m_transform);
    cairo_save(m_cairo);
    cairo_set_matrix(m_cairo, &matrix);
    cairo_set_line_width(m_cairo, lineWidth);
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_stroke(m_cairo);
    cairo_restore(m_cairo);
    m_drawn = true;
}

void BitmapContext::setShadow(Rgba color, Size offset, double blur) {
    m_shadow = { color.red, color.green, color.blue, color.alpha, offset, blur };
}

void BitmapContext::save() { m_saved.emplace_back(m_transform, m_shadow); }

void BitmapContext::restore() {
    // An unmatched restore() changes nothing.
    if (m_saved.empty()) return;
    std::tie(m_transform, m_shadow) = m_saved.back();
    m_saved.pop_back();
}

std::shared_ptr<Image> BitmapContext::makeImage() {
    // The copy below reads the caller's memory, not the surface, so pending drawing must reach it
    // first.
    flush();
    Bitmap bitmap = Bitmap::allocate(m_width, m_height, false);
    if (bitmap.isNull()) return nullptr;
    std::size_t pixelBytes = m_format == Format::RGBA ? 4 : 1;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* in = m_memory + static_cast<std::size_t>(y) * m_bytesPerRow;
        std::uint8_t* out = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        if (pixelBytes == 4) {
            std::memcpy(out, in, 4 * static_cast<std::size_t>(m_width));
            continue;
        }
        for (int x = 0; x < m_width; ++x)
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x], out[4 * x + 3] = 255;
    }
    return std::make_shared<Image>(bitmap);
}

// The surface is loaded only at construction, so bytes the caller changes afterwards are
// overwritten by the next flush that follows any drawing.
void BitmapContext::flush() {
    if (!m_drawn) return;
    writeMemory();
    m_drawn = false;
}

void BitmapContext::readMemory() {
    cairo_surface_flush(m_surface);
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* p = m_memory + static_cast<std::size_t>(y) * m_bytesPerRow;
        std::uint32_t* out = surfaceRow(m_surface, y);
        for (int x = 0; x < m_width; ++x) {
            out[x] = m_format == Format::RGBA ? packed(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3])
                                              : packed(p[x], p[x], p[x], 255);
        }
    }
    // Cairo requires a flush before its pixels are touched directly and this call after they are
    // changed.
    cairo_surface_mark_dirty(m_surface);
}

void BitmapContext::writeMemory() {
    cairo_surface_flush(m_surface);
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* p = m_memory + static_cast<std::size_t>(y) * m_bytesPerRow;
        const std::uint32_t* in = surfaceRow(m_surface, y);
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t v = in[x];
            if (m_format == Format::Gray) {
                // Alpha can be dropped: grey pixels were loaded opaque, and painting over an
                // opaque pixel leaves it opaque.
                p[x] = greyOf(v);
            } else {
                p[4 * x] = v >> 16 & 0xff;
                p[4 * x + 1] = v >> 8 & 0xff;
                p[4 * x + 2] = v & 0xff;
                p[4 * x + 3] = v >> 24;
            }
        }
    }
}

}  // namespace platform
