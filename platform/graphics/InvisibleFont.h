#pragma once
// The TrueType font behind invisible text layers: two empty glyphs (the required .notdef and the one every
// character is drawn with), 1000 units to the em, each glyph 500 units wide, ascent 1000, descent 1.
// Made in memory, so no font file has to be installed. Stateless; any thread.

#include <string>

namespace platform {

class InvisibleFont {
public:
    static constexpr int kUnitsPerEm = 1000;
    static constexpr int kAdvanceWidth = 500;
    static constexpr int kAscent = 1000;
    static constexpr int kDescent = -1;
    // The glyph that every character is mapped to.
    static constexpr int kGlyph = 1;

    // The font file's bytes.
    static const std::string& trueTypeData();
};

}  // namespace platform
