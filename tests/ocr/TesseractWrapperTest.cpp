// The real engine over drawn pages, with Debian's English data: words and their boxes, the monitor's
// stop, and the two ways a language can fail to load.
#include <gtest/gtest.h>

#include <filesystem>

#include "ocr/TesseractWrapper.h"
#include "storage/CharBox.h"
#include "tests/ocr/DrawnPage.h"
#include "tests/ocr/OCRFixture.h"

namespace folivan::testing {
namespace {

constexpr int kWidth = 900, kHeight = 200;

class TesseractWrapperTest : public OCRFixture {
protected:
    static std::shared_ptr<platform::Image> helloPage() {
        return drawnPage(kWidth, kHeight, { { "Hello World 2024", 60, 60, 56 } });
    }
    static platform::Rect whole(const platform::Image& image) {
        return platform::Rect(0, 0, image.size().width, image.size().height);
    }
    // Dark pixels of the picture inside a bottom-up box.
    static int inkInside(const platform::Image& image, const CharBox& box) {
        const platform::Bitmap& bitmap = image.bitmap();
        int ink = 0;
        for (int y = kHeight - box.y2(); y < kHeight - box.y1(); ++y)
            for (int x = box.x1(); x < box.x2(); ++x)
                if (bitmap.row(y)[4 * x] < 128) ++ink;
        return ink;
    }
};

bool stopAtOnce(void*, int, int) { return true; }

struct Calls {
    int count{ 0 };
    int lastProgress{ -1 };
};

bool countCalls(void* info, int progress, int) {
    auto* calls = static_cast<Calls*>(info);
    ++calls->count;
    calls->lastProgress = progress;
    return false;
}

TEST_F(TesseractWrapperTest, ADrawnLineGivesItsWordsWithBoxesOnTheirGlyphs) {
    installEnglishAs("eng");
    auto wrapper = TesseractWrapper::initWithLanguage("eng");
    ASSERT_TRUE(wrapper);
    auto page = helloPage();
    Calls calls;
    auto boxes = wrapper->ocrImage(*page, whole(*page), &countCalls, &calls);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(CharBox::simpleConcatenatedStringFromBoxes(*boxes), "Hello World 2024 ");
    EXPECT_GT(calls.count, 0);
    EXPECT_GE(calls.lastProgress, 0);
    EXPECT_LE(calls.lastProgress, 100);

    int previousRight = 0;
    for (const auto& box : *boxes) {
        if (box->ch() == u' ') {
            EXPECT_TRUE(box->isWhiteSpace());
            continue;
        }
        SCOPED_TRACE(box->description());
        // The line's top is 60 pixels below the picture's top and its letters at most 56 high, so bottom-up
        // every box lies between 200 - 60 - 56 and 200 - 60 pixels from the bottom.
        EXPECT_LT(box->y1(), box->y2());
        EXPECT_GE(box->y1(), kHeight - 60 - 56);
        EXPECT_LE(box->y2(), kHeight - 60);
        EXPECT_LT(box->x1(), box->x2());
        EXPECT_GE(box->x1(), previousRight);
        EXPECT_GT(inkInside(*page, *box), 0);
        previousRight = box->x1();
    }
}

TEST_F(TesseractWrapperTest, AMonitorThatAsksToStopGetsNothing) {
    installEnglishAs("eng");
    auto wrapper = TesseractWrapper::initWithLanguage("eng");
    ASSERT_TRUE(wrapper);
    auto page = helloPage();
    EXPECT_FALSE(wrapper->ocrImage(*page, whole(*page), &stopAtOnce, nullptr));
}

TEST_F(TesseractWrapperTest, AMissingOrDamagedLanguageFileGivesNoEngine) {
    EXPECT_FALSE(TesseractWrapper::initWithLanguage("eng"));
    EXPECT_TRUE(consoleHas("Language file eng does not exist."));

    installFile("eng", "<html><body><h1>404 Not Found</h1></body></html>");
    EXPECT_FALSE(TesseractWrapper::initWithLanguage("eng"));
    EXPECT_TRUE(consoleHas("tesseract init failed."));

    // A code that is no plain file name finds no file, wherever it points.
    EXPECT_FALSE(TesseractWrapper::initWithLanguage("../eng"));
    EXPECT_TRUE(consoleHas("Language file ../eng does not exist."));
}

TEST_F(TesseractWrapperTest, ASystemWideLanguageNeedsNoDownload) {
    useSystemLanguages();
    auto wrapper = TesseractWrapper::initWithLanguage("eng");
    ASSERT_TRUE(wrapper);
    auto page = helloPage();
    auto boxes = wrapper->ocrImage(*page, whole(*page), nullptr, nullptr);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(CharBox::simpleConcatenatedStringFromBoxes(*boxes), "Hello World 2024 ");
}

}  // namespace
}  // namespace folivan::testing
