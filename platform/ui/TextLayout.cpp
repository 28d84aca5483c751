/*
 * Uses pango both to measure text, through one shared context, and to draw it into a caller's
 * cairo context. Both paths go through configure, which turns a style and a width into layout
 * settings, so text breaks and shortens by the same rules in each. fittingFont measures repeatedly
 * to find a size that fits, and draw also reports how much of the text can be seen. Pango counts
 * in units of 1/PANGO_SCALE, so sizes are multiplied on the way in and divided on the way out.
 */
#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {
namespace {

struct GObjectRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, GObjectRelease>;

PangoContext* measuringContext() {
    // Built on the first measurement and kept for later ones. With hinting off, widths scale with
    // the font size, which fittingFont relies on.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* made = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        // Whole-point advances would add up to a different width from the phone's.
        pango_context_set_round_glyph_positions(made, FALSE);
        return made;
    }();
    return context;
}

// A single clipped line is laid out at its natural width; the caller aligns and clips it.
bool unbounded(const TextLayout::Style& style) {
    return style.lines == 1 && style.lineBreakMode == LineBreakMode::Clip;
}

void configure(PangoLayout* layout, const std::string& text, const TextLayout::Style& style, double width) {
    PangoFontDescription* description = pango_font_description_new();
    // Liberation Sans has the widths of the phone's system font, so texts fit where they fit there;
    // DejaVu Sans draws the symbols it lacks.
    pango_font_description_set_family(description, "Liberation Sans,DejaVu Sans");
    pango_font_description_set_weight(description, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is not scaled by a screen resolution: 17 points becomes 17 * PANGO_SCALE
    // units. Sizes below 1, zero and negative included, count as 1.
    pango_font_description_set_absolute_size(description, std::max(1.0, style.font.pointSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
    // Without a set width pango neither wraps nor shortens, so only line breaks in the text itself
    // start new lines.
    if (width < 0 || unbounded(style)) return;
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    bool wraps = style.lines != 1 && (style.lineBreakMode == LineBreakMode::WordWrap ||
                                      style.lineBreakMode == LineBreakMode::CharacterWrap);
    pango_layout_set_wrap(
        layout, style.lineBreakMode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
    // A word-wrapped style with 0 lines skips this and grows freely. With 3 lines it wraps and
    // ends the third in an ellipsis; with 1 line it does not wrap and gets the ellipsis there.
    if (!wraps || style.lines > 1) {
        PangoEllipsizeMode ellipsize =
            style.lineBreakMode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
            : style.lineBreakMode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
            : style.lineBreakMode == LineBreakMode::Clip           ? PANGO_ELLIPSIZE_NONE
                                                                   : PANGO_ELLIPSIZE_END;
        pango_layout_set_ellipsize(layout, ellipsize);
        // Pango reads a negative height as a number of lines per paragraph, not as a distance: 3
        // lines are passed as -3.
        pango_layout_set_height(layout, -std::max(1, style.lines));
    }
}

Size layoutSize(PangoLayout* layout) {
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    return { static_cast<double>(width) / PANGO_SCALE, static_cast<double>(height) / PANGO_SCALE };
}

}  // namespace

Size TextLayout::measure(const std::string& text, const Style& style, double width) {
    LayoutPointer layout(pango_layout_new(measuringContext()));
    configure(layout.get(), text, style, width);
    Size size = layoutSize(layout.get());
    // A single clipped line is laid out at its natural width, so it can come out wider than asked:
    // 120 within 100 is reported as 100.
    if (width >= 0) size.width = std::min(size.width, width);
    return size;
}

Font TextLayout::fittingFont(const std::string& text, Font font, double width, double minimumSize) {
    double floor = std::max(1.0, minimumSize);
    // A font already at or below the floor is returned as it is, so this never enlarges one.
    if (text.empty() || font.pointSize <= floor) return font;
    auto natural = [&](double size) {
        Font sized = font;
        sized.pointSize = size;
        return measure(text, { sized, TextAlignment::Left, LineBreakMode::Clip, 1 }, -1).width;
    };
    // For example, 17-point text 200 wide that must fit 150 scales to 12.75, which rounds down to
    // 12.5, the first size tried below.
    double full = natural(font.pointSize);
    if (full <= width) return font;
    // Widths grow in proportion to the size (metrics are not hinted); the steps of half a point below the
    // proportional size only take up rounding.
    double size = std::max(floor, std::floor(font.pointSize * width / full * 2) / 2);
    while (size > floor && natural(size) > width) size = std::max(floor, size - 0.5);
    font.pointSize = size;
    return font;
}

TextLayout::Drawn TextLayout::draw(cairo_t* cairo, const std::string& text, const Style& style,
                                   const Rect& rect, const Color& color) {
    if (text.empty() || color.isClear()) return {};
    LayoutPointer layout(pango_cairo_create_layout(cairo));
    // This layout has a pango context of its own, so the metric settings of measuringContext are
    // repeated; otherwise drawn widths could differ from measured ones.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_layout_get_context(layout.get()), FALSE);
    configure(layout.get(), text, style, rect.width());
    Size size = layoutSize(layout.get());
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout.get(), &ink, &logical);
    double x = rect.x();
    // An unbounded layout has no width for pango to align within, so the shift is made here. In a
    // rect 100 wide, text 60 wide moves by 20 when centred and by 40 when right-aligned; centred
    // text 120 wide starts 10 before the rect and overflows both sides equally.
    if (unbounded(style) && style.alignment != TextAlignment::Left) {
        double spare = rect.width() - size.width;
        x += style.alignment == TextAlignment::Center ? spare / 2 : spare;
    }
    // Text taller than the rect starts at its top, not above it, so the first lines stay visible.
    double top = rect.y() + (style.fromTop ? 0 : std::max(0.0, (rect.height() - size.height) / 2));
    // Where pango did the aligning, within a set width, the shift is in logical.x instead of x.
    double left = x + static_cast<double>(logical.x) / PANGO_SCALE;
    double right = left + static_cast<double>(logical.width) / PANGO_SCALE;

    // Half a point of slack keeps rounding from counting as a cut.
    constexpr double slack = 0.5;
    // The second width is measured without a limit, so it covers the whole text even when the
    // drawn line ends in an ellipsis.
    Drawn drawn{
        right - left, style.lines == 1 ? measure(text, { style.font }, -1).width : rect.width(), false, {}
    };
    // Several lines may pass the rect's bottom by half the font size before they count as cut: 8.5
    // points at size 17.
    drawn.cut = pango_layout_is_ellipsized(layout.get()) ||
                (unbounded(style) && size.width > rect.width() + slack) ||
                (style.lines != 1 && size.height > rect.height() + style.font.pointSize / 2);
    double clipLeft, clipTop, clipRight, clipBottom;
    cairo_clip_extents(cairo, &clipLeft, &clipTop, &clipRight, &clipBottom);
    // Only text partly inside the clip can be cut by its sides; text wholly outside, such as a row
    // scrolled away, is not marked as cut here.
    bool seen = top < clipBottom && top + size.height > clipTop && right > clipLeft && left < clipRight;
    if (seen && (left < clipLeft - slack || right > clipRight + slack)) drawn.cut = true;
    Rect glyphs(x + static_cast<double>(ink.x) / PANGO_SCALE, top + static_cast<double>(ink.y) / PANGO_SCALE,
                static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE);
    drawn.ink = glyphs.intersection(rect).intersection(
        Rect(clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop));

    // The rect's clip and the colour last until the restore. The clip extents were read before
    // this, while they still described the caller's clip alone.
    cairo_save(cairo);
    cairo_rectangle(cairo, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cairo);
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(cairo, x, top);
    pango_cairo_show_layout(cairo, layout.get());
    cairo_restore(cairo);
    return drawn;
}

}  // namespace platform
