#pragma once
// A drop shadow for cairo drawing (colour, offset, blur) and the one way both drawing contexts paint it:
// the shape again, moved by the offset, in the shadow's colour, its edge softened over the blur radius
// by widening strokes of falling strength. Plain functions over the caller's cairo context.

#include <functional>

#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace platform {

struct CairoShadow {
    double red{ 0 };
    double green{ 0 };
    double blue{ 0 };
    double alpha{ 0 };
    Size offset;
    double blur{ 0 };

    bool isVisible() const { return alpha > 0; }

    // Paints the shadow of the shape that path() adds to the context's current path.
    void paintUnder(cairo_t* cairo, const std::function<void()>& path) const;
};

}  // namespace platform
