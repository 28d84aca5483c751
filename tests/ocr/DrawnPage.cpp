#include "tests/ocr/DrawnPage.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace folivan::testing {

std::shared_ptr<platform::Image> drawnPage(int width, int height, const std::vector<DrawnLine>& lines) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    for (const DrawnLine& line : lines) {
        PangoLayout* layout = pango_cairo_create_layout(cairo);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(font, line.pixelSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, line.text.c_str(), -1);
        cairo_move_to(cairo, line.x, line.y);
        pango_cairo_show_layout(cairo, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    cairo_surface_flush(surface);
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = reinterpret_cast<const std::uint32_t*>(source + y * stride);
        std::uint8_t* to = bitmap.mutablePixels() + y * bitmap.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            to[4 * x] = (from[x] >> 16) & 0xFF;
            to[4 * x + 1] = (from[x] >> 8) & 0xFF;
            to[4 * x + 2] = from[x] & 0xFF;
            to[4 * x + 3] = 0xFF;
        }
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return std::make_shared<platform::Image>(std::move(bitmap));
}

std::shared_ptr<platform::Image> printedWordsPage() {
    static const char* const vocabulary[] = { "the",    "invoice", "number",  "total",   "amount", "payment",
                                              "due",    "date",    "account", "office",  "street", "review",
                                              "order",  "price",   "second",  "morning", "garden", "letter",
                                              "paper",  "window",  "signed",  "modern",  "clear",  "market",
                                              "report", "yellow",  "travel",  "should" };
    std::vector<DrawnLine> lines;
    int next = 0;
    for (int line = 0; line < 30; ++line) {
        std::string text;
        for (int word = 0; word < 10; ++word, next += 7)
            text += std::string(word ? " " : "") + vocabulary[next % std::size(vocabulary)];
        lines.push_back({ text, 110, 120.0 + line * 50, 24 });
    }
    return drawnPage(1240, 1754, lines);
}

}  // namespace folivan::testing
