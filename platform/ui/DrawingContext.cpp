/*
 * Paints shapes, images and text through cairo, putting the current shadow beneath fills, images
 * and text but not beneath strokes. The transform and clip live in the cairo context while the
 * shadow lives here, so save and restore keep the two in step and must be paired. When a list is
 * set, drawText also notes where the glyphs landed under the transform of that moment, for the
 * view named beforehand by setDrawingView.
 */
#include "platform/ui/DrawingContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/CairoImage.h"
#include "platform/ui/View.h"

namespace platform {

void DrawingContext::save() {
    cairo_save(m_cairo);
    m_savedShadows.push_back(m_shadow);
}

void DrawingContext::restore() {
    cairo_restore(m_cairo);
    if (m_savedShadows.empty()) return;
    m_shadow = m_savedShadows.back();
    m_savedShadows.pop_back();
}

void DrawingContext::setShadow(const Color& color, Size offset, double blur) {
    m_shadow = { color.red, color.green, color.blue, color.alpha, offset, blur };
}

void DrawingContext::translate(double dx, double dy) { cairo_translate(m_cairo, dx, dy); }

void DrawingContext::concat(const AffineTransform& t) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cairo, &matrix);
}

void DrawingContext::roundedRectPath(const Rect& rect, double radius) {
    Rect r = rect.standardized();
    // No more than half the shorter side, so opposite corners cannot overlap: a radius of 30 on a
    // 100 by 20 rect becomes 10.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
        return;
    }
    // Without a new sub-path, cairo would join an existing current point to the first arc with a
    // line. The arcs run from the top right corner clockwise, and cairo adds the straight edges
    // between them.
    cairo_new_sub_path(m_cairo);
    cairo_arc(m_cairo, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cairo, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cairo, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cairo, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cairo);
}

void DrawingContext::clip(const Rect& rect, double cornerRadius) {
    roundedRectPath(rect, cornerRadius);
    cairo_clip(m_cairo);
}

void DrawingContext::fillRect(const Rect& rect, const Color& color, double cornerRadius) {
    if (color.isClear()) return;
    // The shadow goes first so that the fill covers it; the path is then laid again for the fill
    // itself.
    m_shadow.paintUnder(m_cairo, [&] { roundedRectPath(rect, cornerRadius); });
    roundedRectPath(rect, cornerRadius);
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_fill(m_cairo);
}

void DrawingContext::strokeRect(const Rect& rect, const Color& color, double lineWidth, double cornerRadius) {
    if (color.isClear() || lineWidth <= 0) return;
    // Cairo centres a stroke on its path, so the path moves in by half the width to keep the line
    // inside rect. With width 4 and corner radius 10 it moves in 2 and takes radius 8, which
    // leaves the outer edge at 10.
    Rect inner = rect.insetBy(lineWidth / 2, lineWidth / 2);
    roundedRectPath(inner, std::max(0.0, cornerRadius - lineWidth / 2));
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(m_cairo, lineWidth);
    cairo_stroke(m_cairo);
}

void DrawingContext::fillEllipse(const Rect& rect, const Color& color) {
    if (color.isClear() || rect.isEmpty()) return;
    Rect r = rect.standardized();
    // A unit circle stretched to the rect. Cairo keeps the path across the restore, so only the
    // scaling is undone before the fill.
    auto path = [&] {
        cairo_save(m_cairo);
        cairo_translate(m_cairo, r.midX(), r.midY());
        cairo_scale(m_cairo, r.width() / 2, r.height() / 2);
        cairo_arc(m_cairo, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(m_cairo);
    };
    m_shadow.paintUnder(m_cairo, path);
    path();
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_fill(m_cairo);
}

void DrawingContext::strokePolyline(const std::vector<Point>& points, const Color& color, double lineWidth) {
    if (points.size() < 2 || color.isClear()) return;
    cairo_move_to(m_cairo, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(m_cairo, points[i].x, points[i].y);
    cairo_set_source_rgba(m_cairo, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(m_cairo, lineWidth);
    cairo_set_line_cap(m_cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(m_cairo, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(m_cairo);
}

void DrawingContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    Size size = image.size();
    if (size.width <= 0 || size.height <= 0 || rect.isEmpty()) return;
    Rect r = rect.standardized();
    m_shadow.paintUnder(m_cairo, [&] { cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height()); });
    cairo_surface_t* surface = CairoImage::surfaceFromBitmap(image.bitmap());
    cairo_save(m_cairo);
    cairo_rectangle(m_cairo, r.x(), r.y(), r.width(), r.height());
    // The paint below covers the whole clip area, so this keeps it within rect.
    cairo_clip(m_cairo);
    cairo_translate(m_cairo, r.x(), r.y());
    cairo_scale(m_cairo, r.width() / size.width, r.height() / size.height);
    // The last transform applies to the bitmap first: it is oriented, then scaled, then moved into
    // place. The two scales are independent, so a 200 by 100 image in a 50 by 50 rect is scaled by
    // 0.25 and 0.5 and loses its proportions.
    concat(image.orientationTransform());
    // Set after the transforms, because cairo fixes a source in the coordinates current at this
    // call. The filter belongs to this source and so has to follow it.
    cairo_set_source_surface(m_cairo, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cairo), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(m_cairo, alpha);
    cairo_restore(m_cairo);
    cairo_surface_destroy(surface);
}

void DrawingContext::drawText(const std::string& text, const Rect& rect, const TextLayout::Style& style,
                              const Color& color) {
    // A text's shadow is the same text drawn at the offset in the shadow's colour; the blur plays
    // no part here, and this drawing is not recorded.
    if (m_shadow.isVisible()) {
        Color shade{ m_shadow.red, m_shadow.green, m_shadow.blue, m_shadow.alpha };
        TextLayout::draw(m_cairo, text, style, rect.offsetBy(m_shadow.offset.width, m_shadow.offset.height),
                         shade);
    }
    TextLayout::Drawn drawn = TextLayout::draw(m_cairo, text, style, rect, color);
    if (!m_texts || drawn.ink.isEmpty()) return;
    // The glyphs' place in the picture: the box around the four corners taken through the transform.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // All four corners are needed because under a rotation any of them can be the outermost.
    for (Point corner : { Point{ drawn.ink.minX(), drawn.ink.minY() }, Point{ drawn.ink.maxX(), drawn.ink.minY() },
                          Point{ drawn.ink.minX(), drawn.ink.maxY() }, Point{ drawn.ink.maxX(), drawn.ink.maxY() } }) {
        cairo_user_to_device(m_cairo, &corner.x, &corner.y);
        left = std::min(left, corner.x), right = std::max(right, corner.x);
        top = std::min(top, corner.y), bottom = std::max(bottom, corner.y);
    }
    Rect ink(left, top, right - left, bottom - top);
    double alpha = color.alpha;
    // A colour of alpha 0.8 in a view of 0.5 whose superview has 0.5 is recorded as 0.2.
    for (const View* view = m_drawingView; view; view = view->superview()) alpha *= view->alpha();
    // A view that draws its text twice (a shadow under it) is reported once: the drawing on top, over the
    // place both take.
    for (DrawnText& known : *m_texts)
        if (known.view == m_drawingView && known.text == text) {
            // Matching is by view and text alone, so the same words at two places in one view
            // share an entry whose box spans both. The font and widths stay those of the first
            // drawing.
            known.ink = known.ink.unionWith(ink);
            known.color = color.withAlpha(alpha);
            known.cut = known.cut || drawn.cut;
            return;
        }
    m_texts->push_back(
        { m_drawingView, text, ink, color.withAlpha(alpha), style.font, drawn.cut, drawn.width, drawn.neededWidth });
}

void DrawingContext::beginTransparencyLayer() { cairo_push_group(m_cairo); }

void DrawingContext::endTransparencyLayer(double alpha) {
    // Pairs with the push, which also saved cairo's state: a transform or clip set inside the
    // layer ends here, while a shadow set there stays. As the group is painted once, overlapping
    // shapes inside it do not show through each other at a lower alpha.
    cairo_pop_group_to_source(m_cairo);
    cairo_paint_with_alpha(m_cairo, alpha);
}

}  // namespace platform
