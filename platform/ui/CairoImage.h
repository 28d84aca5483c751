#pragma once
// Moves pictures between the system's images and cairo image surfaces for the renderer and the drawing
// hooks: cairo keeps native-endian premultiplied ARGB words, the images premultiplied R, G, B, A bytes.

#include <memory>

#include "platform/graphics/Image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class CairoImage {
public:
    // A new surface with the stored pixels (orientation not applied); the caller destroys it.
    static cairo_surface_t* surfaceFromBitmap(const Bitmap& bitmap);
    // The surface's pixels as an image of that scale; nullptr when memory runs out.
    static std::shared_ptr<Image> imageFromSurface(cairo_surface_t* surface, double scale);
};

}  // namespace platform
