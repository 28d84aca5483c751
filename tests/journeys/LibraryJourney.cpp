// The library: searching, its Edit button, a photo imported from the Camera Roll through the crop editor,
// a document's details, and its thumbnail after the page is turned.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/journeys/Journey.h"
#include "tests/ocr/DrawnPage.h"

namespace folivan::testing {
namespace {

// A 1600 x 1200 photo: a white sheet with two black bars on a magenta ground, so its drawn extent and
// the page cut out of it can be told apart in the window's pixels.
void writeSheetPhoto(const std::string& path) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(1600, 1200, true);
    for (int y = 0; y < 1200; ++y) {
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < 1600; ++x) {
            bool sheet = x >= 300 && x < 1300 && y >= 150 && y < 1050;
            bool bar = x >= 400 && x < 1200 && ((y >= 300 && y < 340) || (y >= 450 && y < 490));
            std::uint8_t r = sheet ? (bar ? 0 : 255) : 255, g = sheet ? (bar ? 0 : 255) : 0,
                         b = sheet ? (bar ? 0 : 255) : 255;
            row[4 * x] = r;
            row[4 * x + 1] = g;
            row[4 * x + 2] = b;
            row[4 * x + 3] = 255;
        }
    }
    auto jpeg = platform::JpegCodec::encode(platform::Image(bitmap), 0.9);
    ASSERT_TRUE(jpeg && platform::writeFileAtomically(path, *jpeg));
}

// The box of the magenta ground's pixels (dimmed or not) inside area.
platform::Rect magentaBox(const platform::Bitmap& picture, const platform::Rect& area) {
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    int x0 = std::max(0, static_cast<int>(area.origin.x)), y0 = std::max(0, static_cast<int>(area.origin.y));
    int x1 = std::min(picture.width(), static_cast<int>(area.origin.x + area.size.width));
    int y1 = std::min(picture.height(), static_cast<int>(area.origin.y + area.size.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            if (p[0] > 60 && p[2] > 60 && p[1] < p[0] / 3 && p[1] < p[2] / 3) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0) return {};
    return { static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left + 1),
             static_cast<double>(bottom - top + 1) };
}

class LibraryJourney : public Journey {
protected:
    void openLibrary() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(tap("Documents"));
        ASSERT_TRUE(waitFor("Import"));
    }

    // The photo "sheet.jpg" from the Camera Roll into the crop editor.
    void importIntoCropEditor() {
        writeSheetPhoto(folder() + "/photos/sheet.jpg");
        ASSERT_NO_FATAL_FAILURE(openLibrary());
        ASSERT_TRUE(tap("Import"));
        ASSERT_TRUE(tap("Camera Roll"));
        ASSERT_TRUE(tap("sheet.jpg"));
        ASSERT_TRUE(waitFor("Manual Crop"));
    }

    // On from the crop editor into the category "Documents": the library shows the new document.
    void fileAsDocument() {
        ASSERT_TRUE(tap("Next"));
        ASSERT_TRUE(waitFor("Select Category"));
        auto rows = views().named("Documents");
        ASSERT_TRUE(tap("Documents"));
        ASSERT_TRUE(waitGone("Select Category"));
    }

    std::vector<ShownView> thumbnails() {
        std::vector<ShownView> reachable;
        for (const auto& view : views().ofType("ThumbnailButton"))
            if (view.reachable) reachable.push_back(view);
        return reachable;
    }
};

TEST_F(LibraryJourney, CancelOnTheSearchBarClearsItsText) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    auto field = [&] {
        auto fields = views().ofType("TextField");
        return fields.empty() ? std::optional<ShownView>() : fields.back();
    };
    ASSERT_TRUE(tap("Search"));
    ASSERT_TRUE(waitUntil([&] { return field().has_value(); }, 10));
    type("Meeting");
    ASSERT_TRUE(waitUntil([&] { return field() && field()->text == "Meeting"; }, 10)) << field()->text;
    ASSERT_TRUE(tap("Cancel"));
    ASSERT_TRUE(waitGone("Cancel"));
    ASSERT_TRUE(tap("Search"));
    ASSERT_TRUE(waitFor("Cancel"));
    type("Meeting");
    ASSERT_TRUE(waitUntil([&] { return field() && field()->text.ends_with("Meeting"); }, 10));
    keepPicture("second-search");
    EXPECT_EQ(field()->text, "Meeting") << "the cancelled search's text stayed in the field";
    ASSERT_TRUE(tap("Cancel"));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, TheEditButtonReadsDoneWhileEditing) {
    // With a document in it: an empty library has nothing to edit and leaves edit mode by itself.
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    ASSERT_NO_FATAL_FAILURE(fileAsDocument());
    ASSERT_TRUE(waitUntil([&] { return !thumbnails().empty(); }, 10));
    ASSERT_TRUE(tap("Edit"));
    EXPECT_TRUE(waitFor("Done", 10)) << "editing, the button still reads \"Edit\"";
    keepPicture("editing");
    ASSERT_TRUE(tap("Done"));
    EXPECT_TRUE(waitFor("Edit", 10));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, AnImportedPhotoKeepsItsProportionsInTheCropEditorAndTheMenuCloses) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    // The editor's picture is the photo's magenta ground; wait until it is drawn.
    platform::Rect box;
    auto editor = views().ofType("GLView");
    ASSERT_FALSE(editor.empty());
    platform::Rect area = editor.back().frame;
    waitUntil([&] { return (box = magentaBox(desktop().picture(), area)).size.width > 0; }, 10);
    keepPicture("crop-editor");
    ASSERT_GT(box.size.height, 0) << "the photo is drawn in the crop editor";
    EXPECT_NEAR(box.size.width / box.size.height, 1600.0 / 1200, 0.03)
        << "drawn " << box.size.width << " x " << box.size.height << " in the " << area.size.width << " x "
        << area.size.height << " editor";
    // Aspect fit: the whole photo, as large as the editor allows.
    EXPECT_TRUE(std::abs(box.size.width - area.size.width) <= 2 ||
                std::abs(box.size.height - area.size.height) <= 2)
        << "drawn " << box.size.width << " x " << box.size.height;
    ASSERT_NO_FATAL_FAILURE(fileAsDocument());
    EXPECT_TRUE(waitGone("Camera Roll", 10)) << "the import menu stays open over the library";
    EXPECT_TRUE(waitUntil([&] { return !thumbnails().empty(); }, 10)) << "the library shows the new document";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

TEST_F(LibraryJourney, DetailsRenamesTheDocumentAndTheBackButtonSaysTheNewName) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    ASSERT_NO_FATAL_FAILURE(fileAsDocument());
    if (views().reachable("Camera Roll")) ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitUntil([&] { return !thumbnails().empty(); }, 10));
    // The thumbnail is clicked once the library stands still, where a person sees it.
    ASSERT_TRUE(standing("Import"));
    desktop().click(thumbnails().front().centre());
    ASSERT_TRUE(tap("Details"));
    ASSERT_TRUE(tap("Enter title for the document."));
    type("Meeting notes");
    desktop().key("Return");
    ASSERT_TRUE(waitUntil([&] { return !views().named("Meeting notes").empty(); }, 10));
    // The back button of the details screen names the document it goes back to.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& view : views().named("Meeting notes"))
                if (view.type == "Button" && view.frame.origin.y < 88) return true;
            return false;
        },
        3))
        << "the back button still reads \"Untitled\"";
    keepPicture("renamed");
    EXPECT_TRUE(answers("Category"));
    keepPicture();
}

TEST_F(LibraryJourney, SearchFindsADocumentByItsTitleAndByARecognisedWord) {
    auto page = drawnPage(1240, 1754,
                          { { "INVOICE 2041", 120, 200, 90 },
                            { "Quarterly budget review", 120, 420, 70 },
                            { "Meeting with suppliers", 120, 600, 70 } });
    ASSERT_TRUE(page);
    // The sheet lies on a dark desk, so that its edges are found.
    const platform::Bitmap& sheet = page->bitmap();
    platform::Bitmap photo = platform::Bitmap::allocate(sheet.width() + 360, sheet.height() + 240, true);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            std::uint8_t* p =
                photo.mutablePixels() + static_cast<std::size_t>(y) * photo.bytesPerRow() + 4 * x;
            int sx = x - 180, sy = y - 120;
            bool onSheet = sx >= 0 && sy >= 0 && sx < sheet.width() && sy < sheet.height();
            if (onSheet)
                std::memcpy(p, sheet.row(sy) + 4 * sx, 4);
            else
                p[0] = p[1] = p[2] = 50;
            p[3] = 255;
        }
    auto jpeg = platform::JpegCodec::encode(platform::Image(photo), 0.9);
    ASSERT_TRUE(jpeg && platform::writeFileAtomically(folder() + "/photos/invoice.jpg", *jpeg));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Camera Roll"));
    ASSERT_TRUE(tap("invoice.jpg"));
    ASSERT_TRUE(waitFor("Manual Crop"));
    ASSERT_NO_FATAL_FAILURE(fileAsDocument());
    if (waitFor("Camera Roll", 1)) ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitUntil([&] { return thumbnails().size() == 1; }, 10));
    desktop().click(thumbnails().front().centre());
    ASSERT_TRUE(tap("Details"));
    ASSERT_TRUE(tap("Enter title for the document."));
    type("Ledger");
    desktop().key("Return");
    ASSERT_TRUE(tap("OCR document with language"));
    ASSERT_TRUE(tap("English"));
    ASSERT_TRUE(tap("Show OCR", 1, 60));
    EXPECT_TRUE(waitUntil(
        [&] {
            auto text = views().ofType("TextView");
            return !text.empty() && text.back().text.find("budget") != std::string::npos;
        },
        30))
        << "the recognised text shown";
    keepPicture("recognised");
    // Back to the library, whatever each screen calls its way back.
    for (int step = 0; step < 10 && !views().reachable("Import"); ++step) {
        bool tapped = false;
        for (const char* back : { "Close", "Back", "Ledger", "Untitled", "Documents" })
            for (const auto& control : views().named(back))
                if (!tapped && control.type == "Button" && control.reachable &&
                    control.frame.origin.y < 100) {
                    desktop().click(control.centre());
                    tapped = true;
                }
        // A screen sliding away takes longer on a slow machine; a click during the slide is lost.
        waitUntil([&] { return views().reachable("Import").has_value(); }, 1.5);
    }
    ASSERT_TRUE(waitFor("Import"));
    auto search = [&](const std::string& words) {
        auto fields = views().ofType("TextField");
        if (fields.empty()) {
            EXPECT_TRUE(tap("Search"));
            waitUntil([&] { return !(fields = views().ofType("TextField")).empty(); }, 10);
        }
        if (fields.empty()) return -1;
        desktop().click(fields.back().centre());
        for (size_t i = 0; i < fields.back().text.size() + 2; ++i) desktop().key("BackSpace");
        type(words);
        waitUntil(
            [&] {
                auto now = views().ofType("TextField");
                return !now.empty() && now.back().text == words;
            },
            5);
        // The results settle once the list stops changing.
        size_t shown = 99;
        waitUntil(
            [&] {
                size_t now = thumbnails().size();
                bool same = now == shown;
                shown = now;
                return same;
            },
            5);
        waitUntil([] { return false; }, 0.5);
        return static_cast<int>(thumbnails().size());
    };
    EXPECT_EQ(search("Ledger"), 1) << "by title";
    EXPECT_EQ(search("suppliers"), 1) << "by a recognised word";
    EXPECT_EQ(search("suplliers"), 1) << "by a recognised word with a slip";
    keepPicture("found");
    EXPECT_EQ(search("zebra"), 0) << "a word the document does not have";
    ASSERT_TRUE(tap("Cancel"));
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
