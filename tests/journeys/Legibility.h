#pragma once
// What makes a screen hard to use though every text is whole: a text that hardly stands out from the
// ground behind it, measured in the window's pixels, and controls that lie over one another, over a text
// or past the edge of the bar they stand on, read from the view report.

#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "tests/journeys/ShownViews.h"

namespace folivan::testing {

// A drawn text measured against its ground: the ring of pixels just around its glyphs, inside its view.
struct TextContrast {
    std::string type;
    std::string text;
    // The contrast of the text's colour, laid over the ground, with the ground, as legibility guidelines
    // define it; a quarter of the ring reads worse than this.
    double ratio{ 0 };
    // 4.5, or 3 for large text.
    double needed{ 0 };
};

class Legibility {
public:
    // Every text of a reachable view that no other view covers and that the picture shows in its colour,
    // measured; the picture is the window's as the report describes it.
    static std::vector<TextContrast> contrasts(const ShownViews& shown, const platform::Bitmap& picture);
    // The texts that read below what they need, said for a failure message.
    static std::vector<std::string> unreadableTexts(const ShownViews& shown, const platform::Bitmap& picture);
    // Reachable controls that overlap another control or another view's text, and controls on a bar that
    // reach past its edge.
    static std::vector<std::string> misplacedControls(const ShownViews& shown);
};

}  // namespace folivan::testing
