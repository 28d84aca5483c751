/*
 * Measures text by wrapping the font in a throwaway layout style and handing it to
 * TextLayout::measure.
 */
#include "platform/ui/Font.h"

#include <algorithm>

#include "platform/ui/TextLayout.h"

namespace platform {

Size Font::sizeOfText(const std::string& text, Size maxSize, LineBreakMode mode, int lines) const {
    TextLayout::Style style{ *this, TextAlignment::Left, mode, lines };
    Size size = TextLayout::measure(text, style, maxSize.width);
    // Only the height is capped: a measured 90 with maxSize.height 40 answers 40.
    return { size.width, std::min(size.height, maxSize.height) };
}

double Font::lineHeight() const { return TextLayout::measure("Xg", { *this }, -1).height; }

}  // namespace platform
