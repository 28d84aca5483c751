// The word filter and the progress mapping, run over plain word records without an engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/TesseractExtended.h"
#include "storage/CharBox.h"

namespace folivan {
namespace {

// The page width handed to the filter; the right-edge case is measured against it.
constexpr int kWidth = 1000;

// A word whose characters stand 10 pixels apart from x, 20 pixels high, at the given certainty.
TesseractWord word(const std::string& text, float certainty, int x = 100) {
    // The text has to be non-empty, valid UTF-8: the first byte of a character gives its length
    // (0xC3 two bytes, 0xE2 three), and the word's box needs a first and a last character. "ab" at
    // 100 gives boxes 100 to 108 and 110 to 118, and a word box 100 to 118.
    TesseractWord made;
    made.text = text;
    made.certainty = certainty;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        made.byteLengths.push_back(length);
        made.boxes.push_back({ x, 50, x + 8, 70 });
        x += 10;
        i += static_cast<std::size_t>(length);
    }
    made.wordBox = { made.boxes.front().left, 50, made.boxes.back().right, 70 };
    return made;
}

struct FilterCase {
    const char* name;
    TesseractWord word;
    bool kept;
};

TEST(WordFilterTest, CertaintyLengthAndPunctuationDecideWhichWordsAreKept) {
    // The three words differ from the plain "l" in their character box alone. Right edges of 5 and
    // 6 stand on either side of the left-edge limit, and the third box ends exactly at the page
    // width.
    TesseractWord leftEdge = word("l", 0, 0), nearLeftEdge = word("l", 0, 0), rightEdge = word("l", 0, 0);
    leftEdge.boxes[0] = { 0, 50, 5, 70 };
    nearLeftEdge.boxes[0] = { 0, 50, 6, 70 };
    rightEdge.boxes[0] = { kWidth - 5, 50, kWidth, 70 };
    // Certainty is cut towards zero before it is compared, so -6.5 falls under the rule for -6.
    // There "a.," fails with one alphanumeric byte of three, while "ab." passes with two. The
    // literal with the accented letter is split because the "a" after it would otherwise be read
    // as a further hex digit.
    const std::vector<FilterCase> cases = {
        { "-9.9 counts as -9: four bytes are too few", word("abcd", -9.9f), false },
        { "-9.9 counts as -9: five bytes are enough", word("abcde", -9.9f), true },
        { "-10 is always rejected", word("abcdefghij", -10.0f), false },
        { "-8 needs four bytes", word("abc", -8.0f), false },
        { "-8 with four bytes", word("abcd", -8.0f), true },
        { "-6, three bytes, two of them punctuation", word("a.,", -6.0f), false },
        { "-6, three bytes, one of them punctuation", word("ab.", -6.0f), true },
        { "-6, punctuation only", word("...", -6.5f), false },
        { "-6: the bytes of a multi-byte letter are not alphanumeric",
          word("\xC3\xA9"
               "a",
               -6.0f),
          false },
        { "-5 needs two bytes", word("a", -5.0f), false },
        { "-5 with two bytes and no punctuation rule", word("a.", -5.0f), true },
        { "-3 keeps one byte", word("a", -3.0f), true },
        { "a lone letter from x 0 to below 6", leftEdge, false },
        { "a lone letter from x 0 to 6", nearLeftEdge, true },
        { "a lone letter touching the right edge", rightEdge, false },
        { "the same letter elsewhere", word("l", 0, 400), true },
    };
    for (const FilterCase& c : cases) {
        TesseractExtended::Boxes boxes;
        EXPECT_EQ(TesseractExtended::AppendWordCharBoxes(c.word, boxes, kWidth), c.kept) << c.name;
        // A rejected word must leave the list empty, not half filled.
        EXPECT_EQ(boxes.size(), c.kept ? c.word.byteLengths.size() : 0u) << c.name;
    }
}

TEST(WordFilterTest, KeptWordsGiveOneBoxPerCharacterAndNoneForASpace) {
    TesseractExtended::Boxes boxes;
    TesseractWord spaced = word("a b", 0);
    ASSERT_TRUE(TesseractExtended::AppendWordCharBoxes(spaced, boxes, kWidth));
    ASSERT_EQ(boxes.size(), 2u);
    // The space gets no box but still takes its place in the word, so b starts at 120 and not at
    // 110.
    EXPECT_EQ(boxes[0]->description(), "a 100 50 108 70");
    EXPECT_EQ(boxes[1]->description(), "b 120 50 128 70");

    boxes.clear();
    TesseractWord accented = word("caf\xC3\xA9\xE2\x82\xAC", 0);
    ASSERT_TRUE(TesseractExtended::AppendWordCharBoxes(accented, boxes, kWidth));
    // Eight bytes make five characters: three of one byte, one of two and one of three.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[3]->ch(), 0x00E9);
    EXPECT_EQ(boxes[4]->ch(), 0x20AC);

    // An empty or negative box takes the word's box as its bounds; negative corners start at 0.
    boxes.clear();
    TesseractWord damaged = word("ab", 0);
    damaged.boxes[0] = { -4, -2, 108, 70 };
    damaged.boxes[1] = { 130, 40, 120, 80 };
    damaged.wordBox = { 100, 50, 128, 70 };
    ASSERT_TRUE(TesseractExtended::AppendWordCharBoxes(damaged, boxes, kWidth));
    EXPECT_EQ(boxes[0]->description(), "a 0 0 108 70");
    // The right edge 120 lies left of the left edge 130. The height 40 to 80 is cut to the word's
    // 50 to 70, while both x values already lie within 100 to 128 and stay as they are.
    EXPECT_EQ(boxes[1]->description(), "b 130 50 120 70");
}

TEST(WordFilterTest, EngineProgressMapsOntoTheMonitorsScale) {
    // Up to 25 the result is 0, then it is the progress less 25 (69 gives 44). From 70 it climbs
    // from 50 by two and a half a step, cut to whole numbers: 89 gives 97.5, so 97. From 90 on it
    // is 100.
    const std::vector<std::pair<int, int>> table = {
        { 0, 0 },   { 25, 0 },  { 26, 1 },   { 69, 44 },   { 70, 50 },
        { 80, 75 }, { 89, 97 }, { 90, 100 }, { 100, 100 },
    };
    for (auto [engine, mapped] : table) EXPECT_EQ(TesseractExtended::mapProgress(engine), mapped) << engine;
}

}  // namespace
}  // namespace folivan
