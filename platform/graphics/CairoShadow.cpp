/*
 * Paints a shadow as stacked strokes and a final fill, calling path() anew for each because
 * stroking and filling clear cairo's current path.
 */
#include "platform/graphics/CairoShadow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform {

void CairoShadow::paintUnder(cairo_t* cairo, const std::function<void()>& path) const {
    if (!isVisible()) return;
    cairo_save(cairo);
    cairo_translate(cairo, offset.width, offset.height);
    int rings = blur > 0 ? std::max(1, static_cast<int>(std::ceil(blur / 2))) : 0;
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    // A blur of 6 gives 3 rings, 12, 8 and 4 wide, each at a quarter of alpha. They overlap most
    // near the shape, so the shadow fades outwards.
    for (int ring = rings; ring >= 1; --ring) {
        cairo_new_path(cairo);
        path();
        cairo_set_line_width(cairo, 2 * blur * ring / rings);
        cairo_set_source_rgba(cairo, red, green, blue, alpha / (rings + 1));
        cairo_stroke(cairo);
    }
    cairo_new_path(cairo);
    path();
    cairo_set_source_rgba(cairo, red, green, blue, alpha);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

}  // namespace platform
