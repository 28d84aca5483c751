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

    // How a drawing went: the width the text was drawn in and the width it needs on one line (or, for
    // several lines, the width of the rect); cut when some of it was left out (an ellipsis, lines past
    // the limit or the rect, a line past the rect or past the clip at either side); ink, the place its
    // glyphs cover inside the rect and the clip, in the context's own coordinates (empty: none seen).
    struct Drawn {
        double width{ 0 };
        double neededWidth{ 0 };
        bool cut{ false };
        Rect ink;
    };

    // The size the text takes within width (a negative width: unbounded, on one line).
    static Size measure(const std::string& text, const Style& style, double width);
    // The font, made smaller where the text must fit width on one line, but not below minimumSize.
    static Font fittingFont(const std::string& text, Font font, double width, double minimumSize);
    // Draws the text in rect, centred vertically as a label shows it unless the style starts at the top.
    static Drawn draw(cairo_t* cairo, const std::string& text, const Style& style, const Rect& rect,
                      const Color& color);
};

}  // namespace platform
