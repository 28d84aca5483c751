/*
 * Checks how recognised character boxes turn back into text and how a box survives archiving. The
 * layout cases append words to an empty list and compare the assembled string, which shows when a
 * gap becomes a space, a line break or a blank line. The height cases build LineData over an index
 * range and call computeAvgHeight() before reading avgHeight. The remaining tests cover plain
 * joining, the archive round trip and the decoding of odd stored values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/CharBox.h"
#include "storage/LineData.h"

namespace folivan::testing {
namespace {

using platform::Value;
using Boxes = std::vector<std::shared_ptr<CharBox>>;

// Appends a recognised word as the engine leaves it: one box per letter, 10 pixels apart from left, each
// height pixels tall above the bottom y (y grows upwards), then the separator box.
void word(Boxes& boxes, std::u16string_view text, int x, int y, int height = 20) {
    for (char16_t ch : text) {
        // Boxes are 8 wide with 2 between them: HELLO from x 10 ends at 58, so WORLD at 80 starts
        // to its right.
        boxes.push_back(CharBox::make(ch, x, y, x + 8, y + height));
        x += 10;
    }
    // The separator is added even for an empty text, which is how the case of separators only is
    // built.
    boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
}

struct AssemblyCase {
    const char* name;
    std::function<void(Boxes&)> page;
    std::string text;
};

TEST(TextAssemblyTest, RebuildsLinesAndParagraphsFromTheBoxes) {
    // Letters are 20 tall unless a case says otherwise, so a blank line needs a drop of more than
    // 42: from 500 to 450 is 50 and gives one, from 500 to 470 is 30 and does not. The heading of
    // 25 is above 1.2 x 20 = 24 and breaks the paragraph although its drop is also 30; the heading
    // of 24 is not above it.
    const AssemblyCase cases[] = {
        { "one line", [](Boxes& b) { word(b, u"HELLO", 10, 500), word(b, u"WORLD", 80, 500); },
          "HELLO WORLD" },
        { "same left edge, one line below",
          [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 10, 470); }, "AB CD" },
        { "indented next line", [](Boxes& b) { word(b, u"ABCDEFGH", 10, 500), word(b, u"IJ", 40, 470); },
          "ABCDEFGH\nIJ" },
        { "more than 2.1 heights below", [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 10, 450); },
          "AB\n\nCD" },
        // Exactly 2.1 heights below (42 of 20) is neither close enough for a space nor far enough for a
        // paragraph.
        { "exactly 2.1 heights below", [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 10, 458); },
          "AB\nCD" },
        { "a heading over 1.2 times taller",
          [](Boxes& b) { word(b, u"TITLE", 10, 600, 25), word(b, u"BODY", 10, 570); }, "TITLE\n\nBODY" },
        { "a heading exactly 1.2 times taller",
          [](Boxes& b) { word(b, u"TITLE", 10, 600, 24), word(b, u"BODY", 10, 570); }, "TITLE BODY" },
        { "a bottom jump inside a reading line",
          [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 40, 300); }, "AB\n\nCD" },
        { "a jump that is one line height",
          [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 40, 480); }, "AB CD" },
        { "parts split off are split again",
          [](Boxes& b) { word(b, u"AB", 10, 500), word(b, u"CD", 40, 400), word(b, u"EF", 70, 300); },
          "AB\n\nCD\n\nEF" },
        // The punctuation line is as tall as its first mark, 40, which makes the letters below it a new
        // paragraph; counted as letters its marks would be 20 tall.
        { "a line of punctuation only",
          [](Boxes& b) {
              // The drop to the letters is 30, under 2.1 times either height, so the paragraph
              // comes from the height ratio: 40 against 20 is over 1.2. The mean of the marks, (40
              // + 10 + 10) / 3 = 20, would not reach it.
              b.push_back(CharBox::make(u'-', 10, 500, 18, 540));
              b.push_back(CharBox::make(u'.', 20, 500, 28, 510));
              b.push_back(CharBox::make(u'.', 30, 500, 38, 510));
              word(b, u"AB", 10, 470);
          },
          "-..\n\nAB" },
        { "a letter at the origin is white space",
          [](Boxes& b) {
              b.push_back(CharBox::make(u'A', 10, 500, 18, 520));
              // Left and bottom are both 0, as in a separator; the width and height do not save
              // the X, and a space takes its place.
              b.push_back(CharBox::make(u'X', 0, 0, 8, 20));
              b.push_back(CharBox::make(u'B', 30, 500, 38, 520));
          },
          "A B" },
        { "Cyrillic", [](Boxes& b) { word(b, u"ПРИВЕТ", 10, 500), word(b, u"МИР", 90, 500); }, "ПРИВЕТ МИР" },
        { "no boxes", [](Boxes&) {}, "" },
        { "separators only", [](Boxes& b) { word(b, u"", 0, 0), word(b, u"", 0, 0); }, "" },
    };
    for (const auto& testCase : cases) {
        Boxes boxes;
        testCase.page(boxes);
        EXPECT_EQ(CharBox::concatenatedStringFromBoxes(boxes), testCase.text) << testCase.name;
    }
    EXPECT_EQ(CharBox::concatenatedStringFromBoxes(std::nullopt), "");
}

TEST(TextAssemblyTest, LineHeightSkipsPunctuationAndWeighsShortLetters) {
    auto heightOf = [](const Boxes& boxes) {
        // The last index is inclusive, so heightOf needs at least one box; an empty list would
        // give the range 0 to -1.
        LineData line(boxes, 0, int(boxes.size()) - 1);
        line.computeAvgHeight();
        return line.avgHeight;
    };
    Boxes tall;
    // One letter of 20 sets the expected height. Counting a single 100 tall mark beside it would
    // raise the mean to 60.
    word(tall, u"H", 10, 100);
    // Each of the marks that say nothing of the text height, 100 pixels tall.
    for (char16_t mark :
         std::u16string_view(u"-+=\"\u201C'\u00B4`\u2014,.~^<>\u00B7\u2022\\|\u00A4\u00B0\u00AB"
                             u"\u00A3$\u00A2\u20AC")) {
        tall.push_back(CharBox::make(mark, 30, 100, 38, 200));
    }
    EXPECT_FLOAT_EQ(heightOf(tall), 20);

    Boxes mixed;
    // The mean is (20 + 24.4) / 2 = 22.2. The separator lies in the range too, and counting its
    // height of 0 would give 14.8.
    word(mixed, u"Ha", 10, 100);  // 20 and 1.22 x 20
    EXPECT_FLOAT_EQ(heightOf(mixed), (20 + 1.22f * 20) / 2);
    Boxes shortOnly;
    word(shortOnly, u"acemnorsuvwxz:;*", 10, 100);
    EXPECT_FLOAT_EQ(heightOf(shortOnly), 1.22f * 20);
    Boxes beyondLatin1;
    // Both characters look like a short Latin a, yet they are not scaled by 1.22 and count with
    // their plain height.
    word(beyondLatin1, u"\u0101\u0430", 10, 100);
    EXPECT_FLOAT_EQ(heightOf(beyondLatin1), 20);

    // Index 2 is the separator: a range that ends at 1 leaves it out, one that ends at 2 gains a
    // trailing space.
    LineData line(mixed, 0, 1);
    EXPECT_EQ(line.string(), u"Ha");
    LineData withSeparator(mixed, 0, 2);
    EXPECT_EQ(withSeparator.string(), u"Ha ");
}

TEST(CharBoxTest, DescribesAndConcatenatesWithoutLayout) {
    EXPECT_EQ(CharBox::make(u'ß', 1, -2, 3, 4)->description(), "ß 1 -2 3 4");
    Boxes boxes;
    word(boxes, u"ab", 10, 100);
    word(boxes, u"c", 10, 50);
    // Each separator gives its space, the last one included, and the drop of 50 between the words
    // makes no line break.
    EXPECT_EQ(CharBox::simpleConcatenatedStringFromBoxes(boxes), "ab c ");
    EXPECT_EQ(CharBox::simpleConcatenatedStringFromBoxes({}), "");
}

TEST(CharBoxTest, ArchiveRoundTripKeepsEveryCodeUnitAndCoordinate) {
    // 0xFFFF is the largest code unit and 0xD800 a lone surrogate, which has no valid UTF-8 form.
    // The loop therefore compares ch() as a number besides the printed description.
    Boxes boxes = { CharBox::make(0xFFFF, -10, -20, 30, 40), CharBox::make(u'ß', 10, 20, 30, 40),
                    CharBox::make(u' ', 0, 0, 0, 0), CharBox::make(0xD800, 1, 2, 3, 4) };
    auto read =
        platform::KeyedUnarchiver::unarchiveArray<CharBox>(platform::KeyedArchiver::archivedData(boxes));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ((*read)[i]->description(), boxes[i]->description()) << i;
        EXPECT_EQ((*read)[i]->ch(), boxes[i]->ch()) << i;
    }
    EXPECT_TRUE((*read)[2]->isWhiteSpace());

    auto encoded = platform::KeyedArchiver::encoded(*boxes[0]);
    // The values must be stored as integers: a string decodes to 0, as the next test shows for
    // both the character and a coordinate.
    for (const char* key : { "c", "x1", "y1", "x2", "y2" }) EXPECT_TRUE(encoded[key].isInteger()) << key;
}

TEST(CharBoxTest, StoredCharacterKeepsItsLow16Bits) {
    // The expected value is the stored one modulo 65536: 70000 is 0x11170 and keeps 0x1170, -1
    // keeps 0xFFFF, and 0x100000041 keeps 0x41, the letter A.
    const struct {
        Value stored;
        std::uint16_t ch;
    } cases[] = {
        { Value(65), u'A' },
        { Value(65535), 0xFFFF },
        { Value(65536), 0 },
        { Value(65537), 1 },
        { Value(-1), 0xFFFF },
        { Value(70000), 0x1170 },
        { Value(static_cast<long long>(0x100000041LL)), u'A' },
        { Value("3"), 0 },
    };
    for (const auto& testCase : cases) {
        auto box = platform::KeyedUnarchiver::decoded<CharBox>(
            Value(platform::Dictionary{ { "$class", Value("CharBox") },
                                        { "c", testCase.stored },
                                        { "x1", Value(7) },
                                        { "y1", Value("3") } }));
        // The dictionary has no x2 or y2 and a string for y1, and a box must still be made from
        // it.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->ch(), testCase.ch) << testCase.stored.integerValue();
        EXPECT_EQ(box->x1(), 7);
        EXPECT_EQ(box->y1(), 0);
    }
}

}  // namespace
}  // namespace folivan::testing
