#pragma once
// How well a drawn text stands out from the ground behind it, read from a picture as legibility guidelines
// measure it: the text's colour laid over the ring of pixels just around its glyphs, against that ring.
// Pictures of views rendered in a test and the window's pixels in a journey are read the same way.

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class View;
}

namespace folivan::testing {

struct Glyphs {
    // Where the glyphs are and the view they belong to, in the picture's pixels.
    platform::Rect ink;
    platform::Rect within;
    // The colour they were laid down in, channels 0 to 1.
    double red{ 0 }, green{ 0 }, blue{ 0 }, alpha{ 1 };
};

// The contrast a quarter of the ground around the glyphs reads worse than; none when the picture does not
// show the glyphs in their colour (another view lies over them).
std::optional<double> contrastOnGround(const platform::Bitmap& picture, const Glyphs& glyphs);

// The pixels of the region that stand out from its usual colour (the median) by at least ratio: a mark
// drawn on a plain ground.
int pixelsStandingOut(const platform::Bitmap& picture, const platform::Rect& region, double ratio);

// A text of a rendered tree as the picture shows it.
struct ReadText {
    std::string text;
    platform::Rect ink;
    // None when it is not seen in its colour.
    std::optional<double> contrast;
    // 4.5, or 3 for large text (18 points, or 14 bold).
    double needed{ 4.5 };
};

// The tree rendered at scale, and each text it draws read from that picture, in drawing order.
struct ReadScreen {
    platform::Bitmap picture;
    std::vector<ReadText> texts;
    // The first text so named, or the first that holds the words when part is set; null when there is none.
    const ReadText* find(const std::string& text, bool part = false) const;
};
ReadScreen readScreen(platform::View& root, double scale = 2);

}  // namespace folivan::testing
