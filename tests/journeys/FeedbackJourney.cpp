// What a person sees while the program works for them: the photo chooser's thumbnails keep their photos'
// proportions and leave the names in one column, a large photo loading into the crop editor shows a spinner
// rather than a black screen, and a page dragged out of the curtain stays under the pointer, over the bar,
// until it is let go.
#include <cstdint>
#include <string>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/journeys/PhotoImportJourney.h"

namespace folivan::testing {
namespace {

class FeedbackJourney : public PhotoImportJourney {
protected:
    // A photo of one magenta colour, its pixels stored width x height and shown turned as the
    // orientation says.
    void writeMagentaPhoto(const std::string& name, int width, int height,
                           platform::Image::Orientation orientation = platform::Image::Up) {
        platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
            for (int x = 0; x < width; ++x) {
                row[4 * x] = 255;
                row[4 * x + 1] = 0;
                row[4 * x + 2] = 255;
                row[4 * x + 3] = 255;
            }
        }
        auto jpeg = platform::JpegCodec::encode(platform::Image(bitmap, 1, orientation), 0.9);
        ASSERT_TRUE(jpeg && platform::writeFileAtomically(folder() + "/photos/" + name, *jpeg));
    }

    // The mean of the red, green and blue bytes in the square of that half side around the point.
    static double brightnessAround(const platform::Bitmap& picture, platform::Point point, int half) {
        double sum = 0;
        int count = 0;
        for (int y = static_cast<int>(point.y) - half; y < static_cast<int>(point.y) + half; ++y)
            for (int x = static_cast<int>(point.x) - half; x < static_cast<int>(point.x) + half; ++x) {
                if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) continue;
                const std::uint8_t* p = picture.row(y) + 4 * x;
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++count;
            }
        return count ? sum / count : 0;
    }
};

TEST_F(FeedbackJourney, ThePhotoChoosersThumbnailsKeepTheirPhotosProportionsAndTheNamesStartInOneColumn) {
    // Listed by name: a landscape photo, a portrait one and a camera's upright shot (landscape pixels,
    // turned by EXIF). The list is filled twice as it opens, and its rows' cells change hands.
    ASSERT_NO_FATAL_FAILURE(writeMagentaPhoto("a-wide.jpg", 4000, 3000));
    ASSERT_NO_FATAL_FAILURE(writeMagentaPhoto("b-tall.jpg", 1200, 1600));
    ASSERT_NO_FATAL_FAILURE(writeMagentaPhoto("c-turned.jpg", 4000, 3000, platform::Image::Right));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Camera Roll"));
    for (const char* name : { "a-wide.jpg", "b-tall.jpg", "c-turned.jpg" }) ASSERT_TRUE(standing(name));
    auto picture = keepPicture("chooser");
    const struct {
        const char* name;
        double aspect;  // shown width over height
    } photos[] = { { "a-wide.jpg", 4.0 / 3 }, { "b-tall.jpg", 3.0 / 4 }, { "c-turned.jpg", 3.0 / 4 } };
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.name);
        auto row = views().reachable(photo.name);
        ASSERT_TRUE(row);
        // The row's whole width at the label's height: the thumbnail stands left of the name.
        platform::Rect band{ 0, row->frame.origin.y, static_cast<double>(picture.width()),
                             row->frame.size.height };
        platform::Rect box = magentaBox(picture, band);
        ASSERT_GT(box.size.height, 0) << "no thumbnail drawn";
        EXPECT_NEAR(box.size.width / box.size.height, photo.aspect, 0.08)
            << "drawn " << box.size.width << " x " << box.size.height;
    }
    // The names, as drawn, start at one place whatever the photo's shape.
    std::vector<double> starts;
    for (const auto& photo : photos)
        for (const auto& view : views().named(photo.name))
            for (const auto& text : view.texts)
                if (text.text == photo.name) starts.push_back(text.ink.origin.x);
    ASSERT_EQ(starts.size(), std::size(photos)) << "not every name is drawn";
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i], starts[0], 4) << photos[i].name << " starts apart from " << photos[0].name;
}

TEST_F(FeedbackJourney, ALargePhotoLoadingIntoTheCropEditorShowsASpinnerUntilItIsReady) {
    ASSERT_NO_FATAL_FAILURE(writeMagentaPhoto("large.jpg", 4000, 3000));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_TRUE(tap("Import"));
    ASSERT_TRUE(tap("Camera Roll"));
    ASSERT_TRUE(tap("large.jpg"));
    ASSERT_TRUE(waitFor("Manual Crop"));
    // Until the photo is drawn, every picture of the editor shows the spinner; a black editor without one
    // looks stuck.
    int blankWithoutSpinner = 0, blankWithSpinner = 0;
    // The picture is there when it lights most of the editor's width; the spinner alone lights a spot.
    bool drawn = waitUntil(
        [&] {
            auto shown = views();
            auto editors = shown.ofType("GLView");
            if (editors.empty()) return false;
            platform::Rect area = editors.back().frame;
            platform::Bitmap picture = desktop().picture();
            platform::Rect lit = boxOf(
                picture, area, [](const std::uint8_t* p) { return p[0] > 40 || p[1] > 40 || p[2] > 40; });
            if (lit.size.width > area.size.width / 2) return true;
            bool spinner = false;
            for (const auto& view : shown.ofType("ActivityIndicatorView"))
                if (area.contains(view.centre()) && brightnessAround(picture, view.centre(), 18) > 40)
                    spinner = true;
            ++(spinner ? blankWithSpinner : blankWithoutSpinner);
            if (spinner && blankWithSpinner == 1) keepPicture(picture, "spinner");
            return false;
        },
        20);
    ASSERT_TRUE(drawn) << "the photo is never drawn in the editor";
    EXPECT_EQ(blankWithoutSpinner, 0) << "the editor was black without a sign of work";
    // Once the corners are there the spinner goes and Next takes the photo on.
    ASSERT_TRUE(waitUntil(
        [&] { return views().ofType("ActivityIndicatorView").empty() && views().reachable("Next"); }, 20))
        << views().reachableNames();
    ASSERT_NO_FATAL_FAILURE(fileUnder());
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitUntil([&] { return !tiles().empty(); }, 10)) << "the photo did not become a document";
    keepPicture();
}

TEST_F(FeedbackJourney, APageDraggedOutOfTheCurtainStaysUnderThePointerUntilItIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(shootPage());
        if (page == 3) break;
        ASSERT_TRUE(tap("Add Page"));
        ASSERT_TRUE(waitGone("Add Page"));
    }
    ASSERT_TRUE(tap("View document"));
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 3; }, 10)) << views().reachableNames();
    ASSERT_TRUE(tap("Edit"));
    ASSERT_TRUE(waitFor("Done"));
    // The curtain lays its tiles out afresh as the pages are processed: the drag starts once they are.
    ASSERT_TRUE(waitUntil(
        [&] { return storeNumber("SELECT COUNT(*) FROM \"Page\" WHERE \"stateIsReady\" = 0") == 0; }, 60));
    ASSERT_TRUE(standing("Done"));
    auto shown = tiles();
    ASSERT_EQ(shown.size(), 3u);
    // The second page, up over the navigation bar, as far as a hand goes to drag it out.
    const platform::Point from = shown[1].centre(), to{ from.x, 20 };
    const double barBrightness = brightnessAround(desktop().picture(), to, 12);
    desktop().press(from);
    for (int i = 1; i <= 16; ++i) desktop().moveTo({ from.x, from.y + (to.y - from.y) * i / 16.0 });
    // The page is drawn under the pointer, over the bar (its paper is light, the bar dark).
    EXPECT_TRUE(
        waitUntil([&] { return brightnessAround(desktop().picture(), to, 12) > barBrightness + 60; }, 10))
        << "the dragged page is not drawn under the pointer over the bar";
    keepPicture("over-the-bar");
    desktop().release(to);
    // Let go, it leaves the curtain at once: the bar shows again and two pages stay.
    EXPECT_TRUE(
        waitUntil([&] { return brightnessAround(desktop().picture(), to, 12) < barBrightness + 20; }, 1))
        << "the page stays where it was let go";
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 2; }, 10)) << views().reachableNames();
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Document\"") == 2; }, 10))
        << "the dragged page is not a document of its own";
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
