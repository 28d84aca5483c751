/*
 * Rasterises a view and its subviews through cairo, either into a new image or straight into the
 * caller's pixels. Both routes lay the view out first, wrap the target in a surface and go through
 * drawRoot, which sets the point-to-pixel scale and cancels the root's own position and transform.
 * drawTree then recurses from parent to child, each level working in its own bounds coordinates
 * between a save and a restore. The text check and the PNG writer both build on render.
 */
#include "platform/ui/ViewRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/PngCodec.h"
#include "platform/ui/CairoImage.h"
#include "platform/ui/DrawingContext.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace platform {
namespace {

// A soft shadow: the shape filled a few times, growing and fading, under the view.
void drawShadow(DrawingContext& context, const View& view) {
    const Layer& layer = view.layer();
    if (layer.shadowOpacity() <= 0) return;
    Rect shape = layer.shadowPath()
                     .value_or(view.bounds())
                     .offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
    // At least one ring, so a zero radius does not divide by zero below.
    int rings = std::max(1, static_cast<int>(std::ceil(layer.shadowRadius())));
    Color color = layer.shadowColor();
    // The fills overlap, so the shadow darkens towards the shape. With radius 4 and opacity 0.5,
    // four rings spread 4, 3, 2 and 1 points at a tenth of the colour's alpha each: the rim gets
    // one layer, the shape's edge all four.
    for (int i = rings; i >= 1; --i) {
        double spread = i * layer.shadowRadius() / rings;
        context.fillRect(shape.insetBy(-spread, -spread),
                         color.withAlpha(color.alpha * layer.shadowOpacity() / (rings + 1)),
                         layer.cornerRadius() + spread);
    }
    context.fillRect(shape, color.withAlpha(color.alpha * layer.shadowOpacity() * 0.5), layer.cornerRadius());
}

// Whether anything the view draws of itself can land inside the drawing's clip. Its bounds are widened by
// their own size and its shadow, for what it draws past them (a picture at its own size, a shadow): a
// view far outside the clip, a month label of a long grid scrolled away, costs nothing then.
bool mayShow(DrawingContext& context, const View& view, const Rect& b) {
    double left = 0, top = 0, right = 0, bottom = 0;
    // Cairo gives the extents in current user space, so this only compares with b once drawTree
    // has moved the context into the view's bounds coordinates.
    cairo_clip_extents(context.cairo(), &left, &top, &right, &bottom);
    const Layer& layer = view.layer();
    double shadow = layer.shadowOpacity() > 0 ? layer.shadowRadius() + std::abs(layer.shadowOffset().width) +
                                                    std::abs(layer.shadowOffset().height)
                                              : 0;
    Rect reach = b.insetBy(-std::max(b.width(), b.height()) - shadow - layer.borderWidth(),
                           -std::max(b.width(), b.height()) - shadow - layer.borderWidth());
    return reach.maxX() > left && reach.minX() < right && reach.maxY() > top && reach.minY() < bottom;
}

void drawTree(DrawingContext& context, View& view) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    Rect b = view.bounds();
    context.save();
    // Going to the centre, transforming, then stepping back half the size makes rotation and
    // scaling turn about the centre. Untransformed, centre (50, 50) and size 40 by 20 put the
    // corner at (30, 40).
    context.translate(view.centre().x, view.centre().y);
    context.concat(view.transform());
    context.translate(-b.width() / 2, -b.height() / 2);
    bool layered = view.alpha() < 1;
    // The view and its subviews are composed opaque in the layer and faded once at its end; fading
    // each separately would let overlapping parts show through.
    if (layered) context.beginTransparencyLayer();
    // A bounds origin scrolls the content: with origin (0, 100), content at y 100 lands on the
    // view's top edge.
    context.translate(-b.x(), -b.y());
    const Layer& layer = view.layer();
    const bool clips = view.clipsToBounds() || layer.masksToBounds();
    // A view that clips shows nothing of its subviews outside itself either.
    const bool shows = mayShow(context, view, b);
    // Without clipping, the walk goes on, since subviews may lie far outside this view. Leaving
    // early still has to close the layer and the save.
    if (!shows && clips) {
        if (layered) context.endTransparencyLayer(view.alpha());
        context.restore();
        return;
    }
    if (shows) {
        drawShadow(context, view);
        context.fillRect(b, view.backgroundColor(), layer.cornerRadius());
    }
    // This inner save confines the clip to the view's drawing and subviews; the shadow before it
    // and the border after it stay unclipped.
    context.save();
    if (clips) context.clip(b, layer.cornerRadius());
    context.setDrawingView(&view);
    if (shows) view.draw(context, b);
    auto subviews = view.subviews();
    for (auto& subview : subviews) drawTree(context, *subview);
    context.restore();
    if (shows) context.strokeRect(b, layer.borderColor(), layer.borderWidth(), layer.cornerRadius());
    if (layered) context.endTransparencyLayer(view.alpha());
    context.restore();
}

}  // namespace

namespace {

void drawRoot(View& view, double scale, cairo_surface_t* surface,
              std::vector<DrawingContext::DrawnText>* texts) {
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    {
        DrawingContext context(cairo);
        context.recordTexts(texts);
        // The tree is drawn as its root shows it: the root's own frame position does not matter here.
        Rect b = view.bounds();
        // Cancels the centre offset that drawTree applies, putting the root's top left corner at
        // the surface's origin.
        context.translate(-view.centre().x + b.width() / 2, -view.centre().y + b.height() / 2);
        AffineTransform transform = view.transform();
        view.setTransform({});
        drawTree(context, view);
        view.setTransform(transform);
        // The keys' place belongs to the root, not to the last view drawn.
        context.setDrawingView(&view);
        if (!view.superview()) Keyboard::shared().drawOver(context, view);
    }
    cairo_destroy(cairo);
}

}  // namespace

std::shared_ptr<Image> ViewRenderer::render(View& view, double scale,
                                            std::vector<DrawingContext::DrawnText>* texts) {
    view.layoutIfNeeded();
    Rect b = view.bounds();
    // Rounded up so a partial pixel is kept: 100.3 points at scale 2 give 201 pixels. An empty
    // view still gets one pixel.
    int width = std::max(1, static_cast<int>(std::ceil(b.width() * scale)));
    int height = std::max(1, static_cast<int>(std::ceil(b.height() * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    drawRoot(view, scale, surface, texts);
    auto image = CairoImage::imageFromSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

bool ViewRenderer::renderInto(View& view, double scale, std::uint8_t* pixels, int width, int height,
                              int stride, std::vector<DrawingContext::DrawnText>* texts) {
    view.layoutIfNeeded();
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cleared by row, four bytes a pixel, leaving any padding at the row ends untouched.
    for (int y = 0; y < height; ++y)
        std::memset(pixels + static_cast<std::size_t>(y) * stride, 0, static_cast<std::size_t>(width) * 4);
    // Cairo must be told that its memory was changed behind its back.
    cairo_surface_mark_dirty(surface);
    drawRoot(view, scale, surface, texts);
    // Finishes pending drawing, so the caller can read the pixels on return.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return true;
}

std::vector<DrawingContext::DrawnText> ViewRenderer::cutTexts(View& view) {
    std::vector<DrawingContext::DrawnText> drawn;
    render(view, 1.0, &drawn);
    std::erase_if(drawn, [](const DrawingContext::DrawnText& text) { return !text.cut; });
    return drawn;
}

bool ViewRenderer::writePNG(View& view, const std::string& path, double scale) {
    auto image = render(view, scale);
    auto bytes = image ? PngCodec::encode(*image) : std::nullopt;
    return bytes && writeFileAtomically(path, *bytes);
}

}  // namespace platform
