#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct GObjectRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPointer = std::unique_ptr<PangoLayout, GObjectRelease>;

PangoContext* measuringContext() {
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* made = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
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
    pango_font_description_set_family(description, "DejaVu Sans");
    pango_font_description_set_weight(description, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, std::max(1.0, style.font.pointSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_alignment(layout, style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                       : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
    if (width < 0 || unbounded(style)) return;
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    bool wraps = style.lines != 1 && (style.lineBreakMode == LineBreakMode::WordWrap ||
                                      style.lineBreakMode == LineBreakMode::CharacterWrap);
    pango_layout_set_wrap(
        layout, style.lineBreakMode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
    if (!wraps || style.lines > 1) {
        PangoEllipsizeMode ellipsize =
            style.lineBreakMode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
            : style.lineBreakMode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
            : style.lineBreakMode == LineBreakMode::Clip           ? PANGO_ELLIPSIZE_NONE
                                                                   : PANGO_ELLIPSIZE_END;
        pango_layout_set_ellipsize(layout, ellipsize);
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
    if (width >= 0) size.width = std::min(size.width, width);
    return size;
}

void TextLayout::draw(cairo_t* cairo, const std::string& text, const Style& style, const Rect& rect,
                      const Color& color) {
    if (text.empty() || color.isClear()) return;
    LayoutPointer layout(pango_cairo_create_layout(cairo));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
    cairo_font_options_destroy(options);
    configure(layout.get(), text, style, rect.width());
    Size size = layoutSize(layout.get());
    cairo_save(cairo);
    cairo_rectangle(cairo, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cairo);
    cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
    double x = rect.x();
    if (unbounded(style) && style.alignment != TextAlignment::Left) {
        double spare = rect.width() - size.width;
        x += style.alignment == TextAlignment::Center ? spare / 2 : spare;
    }
    cairo_move_to(cairo, x,
                  rect.y() + (style.fromTop ? 0 : std::max(0.0, (rect.height() - size.height) / 2)));
    pango_cairo_show_layout(cairo, layout.get());
    cairo_restore(cairo);
}

}  // namespace platform
