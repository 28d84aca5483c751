#pragma once
// Lays out and draws text with pango for the view layer: measurement for labels and headers, and drawing
// into a cairo context for the renderer. Main thread only (pango's layout objects are not shared).

#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

typedef struct _cairo cairo_t;

namespace platform {

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class TextLayout {
public:
    struct Style {
        Font font;
        TextAlignment alignment{ TextAlignment::Left };
        LineBreakMode lineBreakMode{ LineBreakMode::TruncateTail };
        // Zero: as many lines as fit.
        int lines{ 1 };
        // Labels centre their text vertically; a text view is read from its top.
        bool fromTop{ false };
    };

    // The size the text takes within width (a negative width: unbounded, on one line).
    static Size measure(const std::string& text, const Style& style, double width);
    // Draws the text in rect, centred vertically as a label shows it unless the style starts at the top.
    static void draw(cairo_t* cairo, const std::string& text, const Style& style, const Rect& rect,
                     const Color& color);
};

}  // namespace platform
