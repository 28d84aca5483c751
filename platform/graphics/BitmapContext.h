#pragma once
// Drawing into pixel memory that its caller owns: 'RGBA' (premultiplied, R, G, B, A bytes) or 8-bit grey
// rows. User space starts as the pixel grid (origin top-left, y down); the transform maps user space to
// it. What is drawn reaches the memory at flush() and when the context goes. One thread at a time; the
// memory must outlive the context.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoShadow.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class BitmapContext {
  public:
    enum class Format { RGBA, Gray };

    // Null when a size is not above 0, bytesPerRow is too short for a row, or memory runs out.
    static std::unique_ptr<BitmapContext> create(int width, int height, std::size_t bytesPerRow,
                                                 std::uint8_t* memory, Format format);
    // A new image of a transparent RGBA bitmap of that size after draw has drawn into it; null when the size
    // is refused.
    static std::shared_ptr<Image> render(int width, int height, const std::function<void(BitmapContext&)>& draw);

    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The given transform is applied before the current one (it works in the current user space).
    void concatenate(const AffineTransform& transform);
    AffineTransform transform() const { return m_transform; }

    // The bitmap's pixel grid, (0, 0) to (width, height), in user space, sampled without blur wherever
    // the transform lands pixels on pixels.
    void drawBitmap(const Bitmap& bitmap);
    // The image as shown (its orientation applied), scaled into the rectangle of user space.
    void drawImage(const Image& image, const Rect& rect);

    // Fills and strokes in user space; colours are straight (not premultiplied) RGBA in 0-1.
    struct Rgba {
        double red{ 0 }, green{ 0 }, blue{ 0 }, alpha{ 1 };
    };
    void fillEllipse(const Rect& rect, Rgba color);
    void strokeEllipse(const Rect& rect, Rgba color, double lineWidth);
    // Shadow under the shapes filled from now on (until restore() or a shadow of alpha 0); offset and
    // blur in pixels of the bitmap.
    void setShadow(Rgba color, Size offset, double blur);
    // Keeps and brings back the transform and the shadow.
    void save();
    void restore();

    // A new image that owns a copy of what has been drawn so far.
    std::shared_ptr<Image> makeImage();

    void flush();

    BitmapContext(int width, int height, std::size_t bytesPerRow, std::uint8_t* memory, Format format,
                  cairo_surface_t* surface);

  private:
    void readMemory();
    void writeMemory();

    int m_width{0};
    int m_height{0};
    std::size_t m_bytesPerRow{0};
    std::uint8_t* m_memory{nullptr};
    Format m_format{Format::RGBA};
    cairo_surface_t* m_surface{nullptr};
    cairo_t* m_cairo{nullptr};
    void ellipsePath(const Rect& rect);

    AffineTransform m_transform;
    CairoShadow m_shadow;
    std::vector<std::pair<AffineTransform, CairoShadow>> m_saved;
    bool m_drawn{false};
};

}  // namespace platform
