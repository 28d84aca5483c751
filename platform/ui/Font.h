#pragma once
// A font of the view layer: the system font (Liberation Sans, which has the phone font's widths) in a
// size in points, regular or bold, and the measurement of text set in it. Measuring runs on the main
// thread, like all view work.

#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5
};

struct Font {
    double pointSize{ 17 };
    bool bold{ false };

    static Font systemFont(double size) { return { size, false }; }
    static Font boldSystemFont(double size) { return { size, true }; }

    // The size the text takes, wrapped within maxSize.width (lines broken as mode says) and cut at
    // maxSize.height; zero lines means no limit on the number of lines.
    Size sizeOfText(const std::string& text, Size maxSize, LineBreakMode mode = LineBreakMode::WordWrap,
                    int lines = 0) const;
    // The height of one line.
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

}  // namespace platform
