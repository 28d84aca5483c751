// A page's text as the OCR task assembles it from the accepted words' boxes, against the engine's own
// text of the same grey picture under the same settings: the same words in the same order, on
// the OCR benchmark's page, on a page of two columns and on small print.
#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include <filesystem>
#include <sstream>

#include "imaging/kes_image_convert.h"
#include "ocr/TessLanguage.h"
#include "ocr/TesseractWrapper.h"
#include "storage/CharBox.h"
#include "tests/ocr/DrawnPage.h"
#include "tests/ocr/OCRFixture.h"

namespace folivan::testing {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> found;
    for (std::string word; stream >> word;) found.push_back(word);
    return found;
}

// The engine's own text of the picture, from the grey image and settings the wrapper uses.
std::string engineText(const platform::Image& page) {
    tesseract::TessBaseAPI engine;
    std::string file = *TessLanguage::installedPathForLanguage("eng");
    if (engine.Init(std::filesystem::path(file).parent_path().c_str(), "eng", tesseract::OEM_DEFAULT) != 0)
        return {};
    kes_image_struct* grey = kes_gray_image_from_uiimage_rect(
        page, platform::Rect(0, 0, page.size().width, page.size().height), 0);
    engine.SetImage(grey->data, grey->width, grey->height, 1, static_cast<int>(grey->bytesPerRow));
    std::unique_ptr<char[]> text(engine.GetUTF8Text());
    kes_image_delete(grey);
    engine.End();
    return text ? text.get() : "";
}

std::string assembledText(const platform::Image& page) {
    auto wrapper = TesseractWrapper::initWithLanguage("eng");
    if (!wrapper) return {};
    auto boxes = wrapper->ocrImage(page, platform::Rect(0, 0, page.size().width, page.size().height), nullptr,
                                   nullptr);
    return boxes ? CharBox::concatenatedStringFromBoxes(*boxes) : std::string();
}

// Two columns of a letter, each line of the left column level with one of the right.
std::shared_ptr<platform::Image> twoColumns() {
    static const char* const left[] = { "Client signature required",  "before the delivery date",
                                        "of every ordered parcel.",   "Payment is due within",
                                        "thirty days of the invoice", "unless agreed otherwise." };
    static const char* const right[] = { "Our office opens early",     "on weekday mornings and",
                                         "closes for public holidays", "announced in the window",
                                         "of the market street shop",  "beside the yellow garden." };
    std::vector<DrawnLine> lines;
    for (int i = 0; i < 6; ++i) {
        lines.push_back({ left[i], 70, 120.0 + i * 46, 26 });
        lines.push_back({ right[i], 650, 120.0 + i * 46, 26 });
    }
    return drawnPage(1240, 600, lines);
}

// Small print, letters 9 pixels high: where the recogniser's character boxes stray furthest from the ink.
std::shared_ptr<platform::Image> smallPrint() {
    std::vector<DrawnLine> lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back(
            { "Client signature required before the delivery date of every parcel", 40, 40.0 + i * 14, 9 });
    return drawnPage(800, 200, lines);
}

class PageTextTest : public OCRFixture {};

TEST_F(PageTextTest, TheAssembledTextHasTheEnginesWordsInItsOrder) {
    installEnglishAs("eng");
    const std::pair<const char*, std::shared_ptr<platform::Image>> pages[] = {
        { "the OCR benchmark's page", printedWordsPage() },
        { "two columns", twoColumns() },
        { "small print", smallPrint() },
    };
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        std::vector<std::string> expected = words(engineText(*page));
        ASSERT_GT(expected.size(), 30u);
        std::string text = assembledText(*page);
        EXPECT_EQ(words(text), expected) << text;
        EXPECT_FALSE(text.starts_with("\n") || text.starts_with(" "));
    }
}

}  // namespace
}  // namespace folivan::testing
