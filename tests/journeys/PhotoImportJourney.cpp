/*
 * Draws a test photo of known geometry, drives the program's import screens by their visible
 * names, and finds coloured areas in window pictures. importIntoCropEditor runs the whole way in:
 * photo written, program launched, library opened, photo picked. From the crop editor fileUnder
 * leads back to the import menu, where either pickFromCameraRoll takes the next photo or
 * closeImportMenu ends the round.
 */
#include "tests/journeys/PhotoImportJourney.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"

namespace folivan::testing {

void PhotoImportJourney::writeSheetPhoto(const std::string& path) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(photoWidth, photoHeight, true);
    for (int y = 0; y < photoHeight; ++y) {
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < photoWidth; ++x) {
            bool onSheet = sheet.contains({ static_cast<double>(x), static_cast<double>(y) });
            // Both bars lie within the sheet's 300 to 1300 by 150 to 1050, so the colour choice
            // below looks at bar only for sheet pixels.
            bool bar = x >= 400 && x < 1200 && ((y >= 300 && y < 340) || (y >= 450 && y < 490));
            std::uint8_t r = onSheet ? (bar ? 0 : 255) : 255, g = onSheet ? (bar ? 0 : 255) : 0,
                         b = onSheet ? (bar ? 0 : 255) : 255;
            row[4 * x] = r;
            row[4 * x + 1] = g;
            row[4 * x + 2] = b;
            row[4 * x + 3] = 255;
        }
    }
    auto jpeg = platform::JpegCodec::encode(platform::Image(bitmap), 0.9);
    ASSERT_TRUE(jpeg && platform::writeFileAtomically(path, *jpeg));
}

platform::Rect PhotoImportJourney::boxOf(const platform::Bitmap& picture, const platform::Rect& area,
                                         const std::function<bool(const std::uint8_t*)>& counts) {
    // The bounds start inside out, so the first counted pixel sets all four; right still at -1
    // means that none counted.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    int x0 = std::max(0, static_cast<int>(area.origin.x)), y0 = std::max(0, static_cast<int>(area.origin.y));
    // The far edges are exclusive and fractions are cut off: x 10.6 with width 5 scans columns 10
    // to 14.
    int x1 = std::min(picture.width(), static_cast<int>(area.origin.x + area.size.width));
    int y1 = std::min(picture.height(), static_cast<int>(area.origin.y + area.size.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (counts(picture.row(y) + 4 * x)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    // left and right are both counted pixels, hence the + 1: 300 to 1299 is 1000 wide.
    return { static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left + 1),
             static_cast<double>(bottom - top + 1) };
}

platform::Rect PhotoImportJourney::magentaBox(const platform::Bitmap& picture, const platform::Rect& area) {
    return boxOf(picture, area, [](const std::uint8_t* p) {
        // Comparing channels by ratio lets dimmed magenta and JPEG's inexact colours pass: 102, 0,
        // 102 counts, while white fails as 255 is not below 85, and black fails the floor of 60.
        return p[0] > 60 && p[2] > 60 && p[1] < p[0] / 3 && p[1] < p[2] / 3;
    });
}

void PhotoImportJourney::openLibrary() {
    // A failed ASSERT returns only from the function it stands in; the wrapper makes this one stop
    // too.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(waitFor("Import"));
}

void PhotoImportJourney::pickSheetPhoto() {
    std::string photo = folder() + "/photos/sheet.jpg";
    if (!std::filesystem::exists(photo)) {
        ASSERT_NO_FATAL_FAILURE(writeSheetPhoto(photo));
    }
    ASSERT_TRUE(tap("Import"));
    ASSERT_NO_FATAL_FAILURE(pickFromCameraRoll());
}

void PhotoImportJourney::pickFromCameraRoll() {
    ASSERT_TRUE(tap("Camera Roll"));
    ASSERT_TRUE(tap("sheet.jpg"));
    ASSERT_TRUE(waitFor("Manual Crop"));
    // The editor seeks the page's corners while its spinner turns; a person waits for it to stop.
    ASSERT_TRUE(waitUntil([&] { return views().ofType("ActivityIndicatorView").empty(); }, 20))
        << "the crop editor's spinner does not stop";
}

void PhotoImportJourney::importIntoCropEditor() {
    // Written before the launch and over any earlier copy, so pickSheetPhoto then finds the file
    // and does not write it again.
    ASSERT_NO_FATAL_FAILURE(writeSheetPhoto(folder() + "/photos/sheet.jpg"));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(pickSheetPhoto());
}

void PhotoImportJourney::fileUnder(const std::string& category) {
    ASSERT_TRUE(tap("Next"));
    ASSERT_TRUE(waitFor("Select Category"));
    ASSERT_TRUE(tap(category));
    ASSERT_TRUE(waitGone("Select Category"));
    ASSERT_TRUE(waitFor("Camera Roll")) << "the import menu is not shown again after the save";
}

void PhotoImportJourney::closeImportMenu() {
    ASSERT_TRUE(tap("Close"));
    ASSERT_TRUE(waitGone("Camera Roll")) << "\"Close\" leaves the import menu open";
}

bool PhotoImportJourney::showCategory(const std::string& category, const std::function<bool()>& shown) {
    // Only a tap that was taken but did not bring the condition about is repeated, up to five in
    // all; a tap that fails ends the attempts at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!tap(category)) return false;
        if (waitUntil(shown, 3)) return true;
    }
    return false;
}

}  // namespace folivan::testing
