// Pages and documents written as PDF and read back with poppler and qpdf: paper sizes, the image turned
// as the user turned the page, the invisible words where the recognised boxes are, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/FileUtilities.h"
#include "storage/CharBox.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/platform/graphics/CompressedJpeg.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/PdfReadBack.h"

namespace folivan::testing {
namespace {

using Boxes = std::vector<std::shared_ptr<CharBox>>;

struct Colour {
    // Used in failure messages only.
    const char* name;
    std::uint8_t r, g, b;
};
// Any two of these differ by 210 or more in some channel, so a tolerance of 20 cannot take one for
// another.
const Colour kRed{ "red", 230, 20, 20 }, kGreen{ "green", 20, 200, 20 }, kBlue{ "blue", 20, 20, 230 },
    kYellow{ "yellow", 240, 230, 20 };

// A portrait picture whose quarters have four colours: red top left, green top right, blue bottom left,
// yellow bottom right.
platform::Data cornerJpeg() {
    const int width = 40, height = 60;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour& c =
                y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kYellow);
            // Rows run from the top and a pixel is three bytes, as TJPF_RGB expects.
            pixels.insert(pixels.end(), { c.r, c.g, c.b });
        }
    }
    // 4:4:4 sampling keeps colour at full resolution, so the quarters do not bleed into each other
    // where they meet.
    return compressed(pixels, width, height, TJPF_RGB, TJSAMP_444);
}

// The boxes of a word as recognition leaves them, letters 10 pixels apart, then its separator.
void word(Boxes& boxes, std::u16string_view text, int x, int y, int height = 30) {
    for (char16_t ch : text) {
        boxes.push_back(CharBox::make(ch, x, y, x + 8, y + height));
        x += 10;
    }
    // The separator has a box of zeros and so says nothing about where the word lies.
    boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
}

// Each test gets a new document, and every page made by addPage joins it. Tests of writePage look
// at one page at a time, but writeDocument writes all the pages the test has added so far.
class PDFobjTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    }

    // A page of the document at the paper size, with its processed image and boxes when given.
    std::shared_ptr<Page> addPage(double width, double height, int orientation = 0,
                                  const std::optional<platform::Data>& jpeg = std::nullopt,
                                  const std::optional<Boxes>& boxes = std::nullopt, int ocrWidth = 1240,
                                  int ocrHeight = 1754) {
        auto page = m_store->createNewPageForDocument(m_document);
        // Paper sizes are in millimetres, and the orientation counts quarter turns from 0 to 3.
        page->setSelectedSizeWidth(width);
        page->setSelectedSizeHeight(height);
        page->setSelectedOrientation(std::int16_t(orientation));
        // The recognised picture's size in pixels is what the boxes are measured in. The default
        // 1240 x 1754 is A4 at 150 pixels to the inch.
        page->setOcrWidth(ocrWidth);
        page->setOcrHeight(ocrHeight);
        if (jpeg) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
            // function that returns one.
            EXPECT_TRUE(platform::writeFileAtomically(page->processedFileURL(), *jpeg));
        }
        // Leaving the boxes out and giving an empty list are different cases: the first never sets
        // them on the page.
        if (boxes) page->setOcrCharBoxes(*boxes);
        EXPECT_TRUE(page->commitSilent());
        return page;
    }

    std::string path(const std::string& name) const { return m_root + "/" + name; }

    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
};

TEST_F(PDFobjTest, PageIsAsLargeAsItsPaper) {
    // A side in points is millimetres times 72 / 25.4, rounded: 210 gives 595.28, so 595, and 200
    // gives 566.93, so 567. Orientations 1 and 3 swap the sides. A side that is zero, negative,
    // not a number, too small or too large is replaced on its own, the width by 600 and the height
    // by 850, so 0.5 x 297 becomes 600 x 842.
    const struct {
        double width, height;
        int orientation;
        const char* size;
    } cases[] = {
        { 210, 297, 0, "595 x 842 pts" },    { 215.9, 279.4, 0, "612 x 792 pts" },
        { 79.375, 200, 0, "225 x 567 pts" }, { 210, 297, 1, "842 x 595 pts" },
        { 210, 297, 3, "842 x 595 pts" },    { 210, 297, 2, "595 x 842 pts" },
        { 0, 0, 0, "600 x 850 pts" },        { 0.5, 297, 0, "600 x 842 pts" },
        { 210, 4000, 0, "595 x 850 pts" },   { -210, std::nan(""), 0, "600 x 850 pts" },
    };
    for (const auto& testCase : cases) {
        auto page = addPage(testCase.width, testCase.height, testCase.orientation, cornerJpeg());
        ASSERT_TRUE(PDFobj::writePage(*page, path("page.pdf"), ""));
        auto info = pdfInfo(path("page.pdf"));
        // rfind from position 0 tests for a beginning, since pdfinfo may add the name of a known
        // paper after the size.
        EXPECT_EQ(info["Page size"].rfind(testCase.size, 0), 0u)
            << testCase.width << " x " << testCase.height << " o" << testCase.orientation << ": "
            << info["Page size"];
        EXPECT_EQ(info["Creator"], "Folivan");
        EXPECT_EQ(info["Encrypted"], "no");
    }
}

TEST_F(PDFobjTest, ImageIsTurnedAsThePageIs) {
    // The colours seen at the top left, top right, bottom left and bottom right of the page.
    const struct {
        int orientation;
        // In the order of spots below. After a quarter turn counter-clockwise the picture's top
        // right, green, stands at the top left and its top left, red, at the bottom left.
        std::vector<Colour> corners;
    } cases[] = {
        { 0, { kRed, kGreen, kBlue, kYellow } },
        { 1, { kGreen, kYellow, kRed, kBlue } },  // a quarter turn counter-clockwise
        { 2, { kYellow, kBlue, kGreen, kRed } },
        { 3, { kBlue, kRed, kYellow, kGreen } },  // a quarter turn clockwise
    };
    const platform::Data jpeg = cornerJpeg();
    for (const auto& testCase : cases) {
        auto page = addPage(210, 297, testCase.orientation, jpeg);
        ASSERT_TRUE(PDFobj::writePage(*page, path("turned.pdf"), ""));
        // The JPEG comes back byte for byte at every orientation, so the turn has to come from how
        // the page draws the image and not from encoding it again.
        EXPECT_EQ(extractedImages(path("turned.pdf"), m_root), std::vector<platform::Data>{ jpeg });
        Raster raster = renderedPage(path("turned.pdf"), m_root, 18);
        // A page that failed to render would make the spots below meaningless, so the test stops
        // here.
        ASSERT_GT(raster.width, 0);
        // One fifth and four fifths of the way across lie well inside the quarters, clear of the
        // page's edges and of the middle, where colours mix.
        const int left = raster.width / 5, right = raster.width * 4 / 5;
        const int top = raster.height / 5, bottom = raster.height * 4 / 5;
        const int spots[4][2] = { { left, top }, { right, top }, { left, bottom }, { right, bottom } };
        for (int i = 0; i < 4; ++i) {
            const Colour& expected = testCase.corners[size_t(i)];
            auto seen = raster.at(spots[i][0], spots[i][1]);
            // The tolerance takes up what JPEG compression and rendering change in a colour.
            EXPECT_NEAR(seen[0], expected.r, 20)
                << "o" << testCase.orientation << " corner " << i << " " << expected.name;
            EXPECT_NEAR(seen[1], expected.g, 20) << "o" << testCase.orientation << " corner " << i;
            EXPECT_NEAR(seen[2], expected.b, 20) << "o" << testCase.orientation << " corner " << i;
        }
    }
}

TEST_F(PDFobjTest, WordsLieWhereTheirBoxesAre) {
    // 1240 x 1754 pixels on A4: a word whose first box starts at (124, 175).
    Boxes boxes;
    boxes.push_back(CharBox::make(u'W', 124, 175, 150, 205));
    boxes.push_back(CharBox::make(u'o', 152, 175, 170, 198));
    boxes.push_back(CharBox::make(u'r', 172, 175, 186, 198));
    // This box reaches both lower and higher than the others, so the word's height cannot be taken
    // from its first letter.
    boxes.push_back(CharBox::make(u'd', 188, 170, 206, 207));
    boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));
    auto page = addPage(210, 297, 0, cornerJpeg(), boxes);
    ASSERT_TRUE(PDFobj::writePage(*page, path("word.pdf"), ""));

    auto runs = textRuns(path("word.pdf"), m_root);
    // The word is written as one run and not letter by letter.
    ASSERT_EQ(runs.size(), 1u);
    // The separator is written as a space at the end of the run.
    EXPECT_EQ(runs[0].text, u"Word ");
    // The run starts at the first box's left and bottom: 124 * 595 / 1240 = 59.5 and 175 * 842 /
    // 1754 = 84.0. The lowest bottom, 170, counts for the height but not for the baseline.
    EXPECT_NEAR(runs[0].x, 59.5, 0.05);
    EXPECT_NEAR(runs[0].y, 84.0, 0.05);
    // Points per pixel, taken separately across and up because the two need not agree.
    const double sx = 595.0 / 1240, sy = 842.0 / 1754;
    // As tall as its boxes from the lowest bottom to the highest top, as wide as they span.
    EXPECT_NEAR(runs[0].size, sy * (207 - 170), 0.01);
    // A letter advances half the font size, and the scale in percent stretches the run to its
    // boxes. The size is about 17.76, so four letters are 35.5 points wide unscaled; the boxes
    // span 82 pixels or 39.3 points, which takes a scale near 110.8. The trailing space is not
    // part of this width.
    EXPECT_NEAR(runs[0].scale * 4 * runs[0].size / 2 / 100, sx * (206 - 124), 0.01);

    auto words = boxedWords(path("word.pdf"));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text, "Word");
    EXPECT_NEAR(words[0].xMin, 59.5, 0.5);
    // Read-back words are measured from the page's top, so the word's bottom edge is the page
    // height less its baseline.
    EXPECT_NEAR(words[0].yMax, 842 - 84.0, 0.5);
    EXPECT_NEAR(words[0].xMax, 59.5 + sx * (206 - 124), 0.5);
    // qpdf reads the whole file and reports damage in its structure that a lenient reader might
    // pass over.
    auto check = runProgram({ "qpdf", "--check", path("word.pdf") });
    EXPECT_TRUE(check.succeeded()) << check.out;
}

TEST_F(PDFobjTest, WordsStandWhereThePictureShowsThemThoughItIsScaledApartEachWay) {
    // Recognised pictures whose pixels are not square on the paper: each word stands on the page at the
    // fractions of the page's width and height at which it stands in the picture (boxes count from the
    // picture's bottom, the read-back words from the page's top).
    const struct { int ocrWidth, ocrHeight; } pictures[] = { { 2000, 500 }, { 600, 2400 } };
    const double pageWidth = 595, pageHeight = 842;
    for (const auto& picture : pictures) {
        const struct {
            std::u16string text;
            const char* read;
            double across, up;  // where its first box starts, as fractions of the picture
        } placed[] = { { u"ab", "ab", 0.25, 0.2 }, { u"cd", "cd", 0.5, 0.6 }, { u"ef", "ef", 0.1, 0.9 } };
        Boxes boxes;
        for (const auto& w : placed)
            word(boxes, w.text, int(std::lround(w.across * picture.ocrWidth)),
                 int(std::lround(w.up * picture.ocrHeight)), 20);
        auto page = addPage(210, 297, 0, cornerJpeg(), boxes, picture.ocrWidth, picture.ocrHeight);
        ASSERT_TRUE(PDFobj::writePage(*page, path("scaled.pdf"), ""));

        auto words = boxedWords(path("scaled.pdf"));
        // The count is checked too, as a word split or written twice could still be found by its
        // text.
        ASSERT_EQ(words.size(), std::size(placed)) << picture.ocrWidth << " x " << picture.ocrHeight;
        for (const auto& w : placed) {
            SCOPED_TRACE(std::string(w.read) + " in " + std::to_string(picture.ocrWidth) + " x " +
                         std::to_string(picture.ocrHeight));
            // Looked up by text, so the test does not depend on the order in which the reader
            // lists the words.
            auto read = std::find_if(words.begin(), words.end(),
                                     [&](const BoxedWord& b) { return b.text == w.read; });
            // Stops before the end iterator would be dereferenced.
            ASSERT_NE(read, words.end());
            // Two letters: 18 pixels from the first one's left to the second one's right.
            const double right = w.across + 18.0 / picture.ocrWidth;
            EXPECT_NEAR(read->xMin, w.across * pageWidth, 1);
            EXPECT_NEAR(read->xMax, right * pageWidth, 1);
            EXPECT_NEAR(read->yMax, (1 - w.up) * pageHeight, 1);
            // As tall as its 20-pixel boxes are on the page.
            EXPECT_NEAR(read->yMax - read->yMin, 20.0 / picture.ocrHeight * pageHeight, 1);
        }
    }
}

TEST_F(PDFobjTest, WordsEndAtSeparatorsSpacesAndLeftwardBoxes) {
    Boxes boxes;
    word(boxes, u"ab", 100, 1500);
    boxes.push_back(CharBox::make(u' ', 0, 0, 0, 0));  // a second separator makes no empty word
    word(boxes, u"cd", 200, 1500);
    // Takes away the separator that word() added, so that the space with real coordinates is all
    // that parts "cd" from "ef".
    boxes.pop_back();
    boxes.push_back(CharBox::make(u' ', 230, 1500, 238, 1530));  // a space with a place of its own
    word(boxes, u"ef", 240, 1500);
    // No separator follows g, so nothing but the step back from 500 to 450 ends its word.
    boxes.push_back(CharBox::make(u'g', 500, 1500, 508, 1530));
    boxes.push_back(CharBox::make(u'h', 450, 1500, 458, 1530));  // further left: a word of its own
    // Right of h again, so it joins h. No separator follows, and the end of the list has to close
    // this last word.
    boxes.push_back(CharBox::make(u'i', 460, 1500, 468, 1530));
    auto page = addPage(210, 297, 0, cornerJpeg(), boxes);
    ASSERT_TRUE(PDFobj::writePage(*page, path("words.pdf"), ""));
    std::vector<std::u16string> texts;
    for (const auto& run : textRuns(path("words.pdf"), m_root)) texts.push_back(run.text);
    // Every word ends in one space, also those that were ended by a leftward box or by the end of
    // the list.
    EXPECT_EQ(texts, (std::vector<std::u16string>{ u"ab ", u"cd ", u"ef ", u"g ", u"hi " }));
}

TEST_F(PDFobjTest, RecognisedWordsOfEveryScriptExtract) {
    // The words stand 200 pixels apart in height, so each is a line of its own when the text is
    // extracted.
    Boxes boxes;
    word(boxes, u"Grüße", 100, 1600);
    word(boxes, u"Привет", 100, 1400);
    word(boxes, u"Καλημέρα", 100, 1200);
    word(boxes, u"漢字認識", 100, 1000);
    auto page = addPage(210, 297, 0, cornerJpeg(), boxes);
    ASSERT_TRUE(PDFobj::writePage(*page, path("scripts.pdf"), ""));
    // The dash sends the text to standard output, where the test reads it.
    auto text = runProgram({ "pdftotext", path("scripts.pdf"), "-" });
    for (const char* expected : { "Grüße", "Привет", "Καλημέρα", "漢字認識" }) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << " in " << text.out;
    }
    auto fonts = runProgram({ "pdffonts", path("scripts.pdf") });
    // These are pdffonts' columns: a CID TrueType font with Identity-H encoding that is embedded,
    // not cut down to a subset, and has a map to Unicode. Without that map the glyph codes could
    // not be turned back into text.
    EXPECT_TRUE(
        holdsWords(fontLines(path("scripts.pdf")), { "CID", "TrueType", "Identity-H", "yes", "no", "yes" }))
        << fonts.out;
}

TEST_F(PDFobjTest, NoTextLayerWhenExcludedOrUnplaceable) {
    Boxes boxes;
    word(boxes, u"hidden", 100, 1500);
    Settings::setExcludeOCRDataFromPDF(true);
    auto excluded = addPage(210, 297, 0, cornerJpeg(), boxes);
    ASSERT_TRUE(PDFobj::writePage(*excluded, path("excluded.pdf"), ""));
    // Checked in two ways: no text is drawn on the page, and a reader extracts none.
    EXPECT_TRUE(textRuns(path("excluded.pdf"), m_root).empty());
    EXPECT_EQ(runProgram({ "pdftotext", path("excluded.pdf"), "-" }).out.find("hidden"), std::string::npos);
    // Set back first, so that the pages below lose their text because of their sizes and not
    // because of the setting.
    Settings::setExcludeOCRDataFromPDF(false);

    // The picture's size is the divisor that turns pixels into points, so a zero or negative side
    // leaves no scale to place words with. The page is still written, only without its text.
    for (auto [width, height] : { std::pair{ 0, 1754 }, std::pair{ 1240, 0 }, std::pair{ -5, -5 } }) {
        auto page = addPage(210, 297, 0, cornerJpeg(), boxes, width, height);
        ASSERT_TRUE(PDFobj::writePage(*page, path("unplaced.pdf"), ""));
        EXPECT_TRUE(textRuns(path("unplaced.pdf"), m_root).empty()) << width << " x " << height;
        // Would catch a file left damaged by numbers from an unusable scale.
        auto check = runProgram({ "qpdf", "--check", path("unplaced.pdf") });
        EXPECT_TRUE(check.succeeded()) << check.out;
    }
    // Boxes were set but hold nothing, which must not count as an error.
    auto empty = addPage(210, 297, 0, cornerJpeg(), Boxes{});
    ASSERT_TRUE(PDFobj::writePage(*empty, path("empty.pdf"), ""));
    EXPECT_TRUE(textRuns(path("empty.pdf"), m_root).empty());
}

TEST_F(PDFobjTest, MissingImageLeavesABlankPageWithItsText) {
    Boxes boxes;
    word(boxes, u"still", 100, 1500);
    // One page has no image file at all, the other has a file whose bytes are not a JPEG. Both
    // must come out alike.
    auto missing = addPage(210, 297, 0, std::nullopt, boxes);
    auto broken = addPage(210, 297, 0, platform::Data{ 'n', 'o', 't', ' ', 'j', 'p', 'e', 'g' }, boxes);
    // A page without a usable image must not make the whole document fail.
    ASSERT_TRUE(PDFobj::writeDocument(*m_document, path("blank.pdf"), ""));
    EXPECT_EQ(pdfInfo(path("blank.pdf"))["Pages"], "2");
    EXPECT_TRUE(extractedImages(path("blank.pdf"), m_root).empty());
    // One word on each page, so one run for each: the text does not depend on the image.
    EXPECT_EQ(textRuns(path("blank.pdf"), m_root).size(), 2u);
}

TEST_F(PDFobjTest, DocumentPagesInOrderBehindAPassword) {
    const platform::Data jpeg = cornerJpeg();
    // The pages are created in another order than their numbers give, so a writer that followed
    // creation order would fail. The three paper sizes tell them apart in the result.
    auto second = addPage(215.9, 279.4, 0, jpeg);
    auto first = addPage(210, 297, 0, jpeg);
    auto third = addPage(210, 297, 1, jpeg);
    first->setPageNumber(0);
    second->setPageNumber(1);
    third->setPageNumber(2);
    ASSERT_TRUE(first->commitSilent());
    ASSERT_TRUE(PDFobj::writeDocument(*m_document, path("document.pdf"), "pw"));
    // Opening the file without the password has to fail, so the password is needed for reading and
    // not just for changing the document.
    EXPECT_FALSE(runProgram({ "pdfinfo", path("document.pdf") }).succeeded());
    // With a range of pages pdfinfo prints a size line for each, and the keys below hold the
    // padded page number just as it is printed.
    auto info = pdfInfo(path("document.pdf"), { "-upw", "pw", "-f", "1", "-l", "3" });
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Page    1 size"].rfind("595 x 842", 0), 0u) << info["Page    1 size"];
    EXPECT_EQ(info["Page    2 size"].rfind("612 x 792", 0), 0u) << info["Page    2 size"];
    EXPECT_EQ(info["Page    3 size"].rfind("842 x 595", 0), 0u) << info["Page    3 size"];
    // Once decrypted, the images are still the original JPEG bytes, one for each page.
    EXPECT_EQ(extractedImages(path("document.pdf"), m_root, "pw"), std::vector<platform::Data>(3, jpeg));
    auto shown = runProgram({ "qpdf", "--show-encryption", "--password=pw", path("document.pdf") });
    // Revision 6 of the standard security handler is the one with AES-256 from PDF 2.0.
    EXPECT_NE(shown.out.find("R = 6"), std::string::npos) << shown.out;
}

TEST_F(PDFobjTest, EmptyDocumentAndUnwritablePlaces) {
    // A file already in place has to be replaced: if the old three bytes stayed, qpdf could not
    // count its pages.
    ASSERT_TRUE(platform::writeFileAtomically(path("empty.pdf"), platform::Data{ 'o', 'l', 'd' }));
    ASSERT_TRUE(PDFobj::writeDocument(*m_document, path("empty.pdf"), ""));
    // A document without pages is still written as a readable PDF and is not a failure.
    EXPECT_EQ(runProgram({ "qpdf", "--show-npages", path("empty.pdf") }).out, "0\n");

    auto page = addPage(210, 297, 0, cornerJpeg());
    // The parent folder does not exist; writing has to report that and must not create the folder,
    // with a password or without.
    EXPECT_FALSE(PDFobj::writePage(*page, path("nowhere/page.pdf"), ""));
    EXPECT_FALSE(PDFobj::writeDocument(*m_document, path("nowhere/document.pdf"), "pw"));
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
    // A folder that is not empty cannot be replaced by a file, so this write fails at its target
    // although the place around it is writable.
    std::filesystem::create_directories(path("folder.pdf/inside"));
    EXPECT_FALSE(PDFobj::writePage(*page, path("folder.pdf"), ""));
    for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
        // A failed write must leave no temporary file behind. The leading dot in the search keeps
        // the folder itself, folder.pdf, from matching.
        EXPECT_EQ(entry.path().filename().string().find(".folder.pdf"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace folivan::testing
