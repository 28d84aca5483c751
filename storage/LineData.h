#pragma once
// One line of recognised text while a page's boxes are assembled into its plain text: an index range into
// the page's one box list (shared, never copied) and the line's estimated letter height. The assembly
// itself, which finds lines by reading direction and by height and joins them, lives here too. Plain
// values used by one thread during one assembly.

#include <memory>
#include <string>
#include <vector>

namespace folivan {

class CharBox;

class LineData {
public:
    using Boxes = std::vector<std::shared_ptr<CharBox>>;

    LineData(const Boxes& boxes, int firstCharIndex, int lastCharIndex)
        : firstCharIndex(firstCharIndex), lastCharIndex(lastCharIndex), boxes(&boxes) {}

    // The line's characters, a whitespace box giving a space.
    std::u16string string() const;
    // Sets avgHeight: the mean weighted height of the letters that tell a line's height (punctuation and
    // white space skipped, short lower-case letters weighed up); the first box's height when none counts.
    void computeAvgHeight();

    // The page's text in UTF-16 units: lines by reading direction, split where the letters' bottoms jump,
    // joined by " ", "\n" or "\n\n" from their heights and positions.
    static std::u16string assembleText(const Boxes& boxes);

    int firstCharIndex;
    int lastCharIndex;
    const Boxes* boxes;
    float avgHeight{ 0 };
};

}  // namespace folivan
