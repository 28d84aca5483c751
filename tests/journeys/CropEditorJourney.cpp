// The crop editor of a photo from the Camera Roll: a corner dragged, the photo turned with two fingers and
// the category picked, each judged by the window's pixels, the store and the page picture written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/graphics/JpegCodec.h"
#include "tests/journeys/PhotoImportJourney.h"

namespace folivan::testing {
namespace {

constexpr const char* receiptCategory = "0519E211-2F6B-49C4-8694-F3884BFEA617";

struct Darkness {
    int pixels{ 0 };
    double meanX{ 0 };  // from 0 (left edge) to 1 (right edge)
};

// The near-black pixels (the sheet's bars) inside area.
Darkness darkPixels(const platform::Bitmap& picture, const platform::Rect& area) {
    Darkness dark;
    double sum = 0;
    for (int y = std::max(0, static_cast<int>(area.minY())); y < std::min<int>(picture.height(), area.maxY());
         ++y)
        for (int x = std::max(0, static_cast<int>(area.minX()));
             x < std::min<int>(picture.width(), area.maxX()); ++x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            if (p[0] < 60 && p[1] < 60 && p[2] < 60) {
                ++dark.pixels;
                sum += (x - area.minX()) / area.width();
            }
        }
    dark.meanX = dark.pixels ? sum / dark.pixels : 0;
    return dark;
}

double brightness(const platform::Bitmap& picture, platform::Point at) {
    const std::uint8_t* p = picture.row(static_cast<int>(at.y)) + 4 * static_cast<int>(at.x);
    return (p[0] + p[1] + p[2]) / 3.0;
}

// Whether the outline's green stands within a few pixels of the point (a corner's handle).
bool outlineNear(const platform::Bitmap& picture, platform::Point at) {
    const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
    for (int y = std::max(0, cy - 4); y <= std::min(picture.height() - 1, cy + 4); ++y)
        for (int x = std::max(0, cx - 4); x <= std::min(picture.width() - 1, cx + 4); ++x) {
            const std::uint8_t* p = picture.row(y) + 4 * x;
            if (p[1] > 150 && p[0] < 120 && p[2] < 120) return true;
        }
    return false;
}

class CropEditorJourney : public PhotoImportJourney {
protected:
    // The editor's view between the navigation bar and the toolbar over it; empty when not shown.
    platform::Rect editorArea() {
        ShownViews now = views();
        auto editor = now.ofType("GLView");
        if (editor.empty()) return {};
        double top = editor.back().frame.minY(), bottom = editor.back().frame.maxY();
        for (const auto& bar : now.ofType("NavigationBar")) top = std::max(top, bar.frame.maxY());
        for (const auto& bar : now.ofType("Toolbar"))
            if (bar.frame.minY() > top) bottom = std::min(bottom, bar.frame.minY());
        return { editor.back().frame.minX(), top, editor.back().frame.width(), bottom - top };
    }

    // The photo's drawn extent in the editor (whatever is not the black around it) once it stands still.
    platform::Rect drawnPhoto() {
        platform::Rect area = editorArea(), box, before;
        if (area.isEmpty()) return {};
        waitUntil(
            [&] {
                box = boxOf(desktop().picture(), area, [](const std::uint8_t* p) {
                    return std::max({ p[0], p[1], p[2] }) > 40;
                });
                bool still = box.size.width > 0 && box == before;
                before = box;
                return still;
            },
            10);
        return box;
    }

    // Whether the photo is drawn whole and upright, as large as the editor lets it, at that ratio of its
    // height to its width.
    bool drawnFitting(double ratio, platform::Rect* box) {
        platform::Rect area = editorArea();
        *box = drawnPhoto();
        return !box->isEmpty() && std::abs(box->height() / box->width() - ratio) < 0.02 &&
               (std::abs(box->width() - area.width()) <= 2 || std::abs(box->height() - area.height()) <= 2);
    }

    // Where a point of the upright photo stands in the window, the photo drawn over box.
    static platform::Point inWindow(const platform::Rect& box, double x, double y) {
        return { box.minX() + x * box.width() / photoWidth, box.minY() + y * box.height() / photoHeight };
    }

    // Waits for the outline the program found around the sheet, its handles at the sheet's corners: on a
    // loaded machine it comes a while after the photo is drawn.
    bool detectedOutlineShown(const platform::Rect& box) {
        return waitUntil(
            [&] {
                platform::Bitmap picture = desktop().picture();
                for (double x : { sheet.minX(), sheet.maxX() })
                    for (double y : { sheet.minY(), sheet.maxY() })
                        if (!outlineNear(picture, inWindow(box, x, y))) return false;
                return true;
            },
            30);
    }

    // The corners the store keeps for its one page, in the photo's pixels: top-left, top-right,
    // bottom-left, bottom-right; none while there is no page or it has no corners.
    std::vector<platform::Point> storedCorners() {
        auto archived = storeText("SELECT \"initialCorners\" FROM \"Page\"");
        if (!archived) return {};
        // The corner string, "{x, y}|{x, y}|{x, y}|{x, y}", stands as it is in its archive.
        std::vector<platform::Point> corners;
        for (size_t at = archived->find('{'); at != std::string::npos; at = archived->find('{', at + 1)) {
            platform::Point corner;
            int read = 0;
            if (std::sscanf(archived->c_str() + at, "{%lf, %lf}%n", &corner.x, &corner.y, &read) == 2 &&
                read > 0)
                corners.push_back(corner);
        }
        return corners.size() == 4 ? corners : std::vector<platform::Point>{};
    }

    // The processed picture of the store's one page, once written.
    std::shared_ptr<platform::Image> processedPage() {
        auto uuid = storeText("SELECT \"pageUUID\" FROM \"Page\"");
        if (!uuid) return nullptr;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(home(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().filename() == *uuid + "_processed.jpg")
                return platform::JpegCodec::decodeFile(it->path().string());
        return nullptr;
    }
};

TEST_F(CropEditorJourney, ADraggedCornerAndThePickedCategoryAreKept) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    platform::Rect box = drawnPhoto();
    ASSERT_GT(box.width(), 0) << "the photo is not drawn in the crop editor";
    ASSERT_TRUE(detectedOutlineShown(box)) << "no outline around the sheet";
    keepPicture("detected");
    // The sheet's top-left corner dragged inwards: what lay inside the page before now lies outside it,
    // drawn dimmed like the ground.
    platform::Point corner = inWindow(box, sheet.minX(), sheet.minY()),
                    target = inWindow(box, sheet.minX() + 200, sheet.minY() + 200),
                    cutOff = inWindow(box, sheet.minX() + 100, sheet.minY() + 60);
    double inside = brightness(desktop().picture(), cutOff);
    EXPECT_GT(inside, 200) << "the detected page does not take in the whole sheet";
    desktop().drag(corner, target, 16);
    ASSERT_TRUE(waitUntil([&] { return brightness(desktop().picture(), cutOff) < inside * 0.8; }, 5))
        << "the corner did not move in the window";
    keepPicture("corner-dragged");
    ASSERT_NO_FATAL_FAILURE(fileUnder("Receipts"));

    std::vector<platform::Point> corners;
    ASSERT_TRUE(waitUntil([&] { return !(corners = storedCorners()).empty(); }, 10))
        << "the page was not stored with its corners";
    const platform::Point expected[] = { { sheet.minX() + 200, sheet.minY() + 200 },
                                         { sheet.maxX(), sheet.minY() },
                                         { sheet.minX(), sheet.maxY() },
                                         { sheet.maxX(), sheet.maxY() } };
    // A window pixel covers 2.5 of the photo's.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 15) << "corner " << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 15) << "corner " << i;
    }
    EXPECT_EQ(storeNumber("SELECT COUNT(*) FROM \"Document\" WHERE \"categoryUUID\" = '" +
                          std::string(receiptCategory) + "'"),
              1)
        << "the document is not a receipt";
    std::shared_ptr<platform::Image> page;
    ASSERT_TRUE(waitUntil([&] { return (page = processedPage()) != nullptr; }, 30))
        << "the page was not processed";
    keepPicture(page->bitmap(), "page");
    // A receipt has no paper size: the page is the quadrilateral straightened at its own resolution, as
    // wide as its top and bottom edges and as high as its sides, on average.
    auto length = [](platform::Point a, platform::Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    double width = (length(corners[0], corners[1]) + length(corners[2], corners[3])) / 2,
           height = (length(corners[0], corners[2]) + length(corners[1], corners[3])) / 2;
    EXPECT_NEAR(page->bitmap().width(), width, width * 0.015);
    EXPECT_NEAR(page->bitmap().height(), height, height * 0.015);
    // The library shows it under its category, not under the one it was opened on.
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitFor("Import"));
    ASSERT_TRUE(waitUntil([&] { return tiles().empty(); }, 5)) << "the receipt stands among the documents";
    EXPECT_TRUE(showCategory("Receipts", [&] { return tiles().size() == 1; }))
        << "the receipt is not among the receipts";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

// A person crops by hand: the outline cleared with a double tap and drawn anew over the whole photo (from
// beyond one corner to beyond the other), then each of its corners, all on the photo's edges, dragged in.
TEST_F(CropEditorJourney, EachCornerOfAnOutlineOnThePhotosEdgesCanBeDragged) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    platform::Rect box = drawnPhoto();
    ASSERT_GT(box.width(), 0) << "the photo is not drawn in the crop editor";
    ASSERT_TRUE(detectedOutlineShown(box)) << "no outline around the sheet";
    // The detected outline takes in the sheet: the ground at the photo's corners is dimmed.
    const platform::Point nearCorner[] = { inWindow(box, 40, 40), inWindow(box, photoWidth - 40, 40),
                                           inWindow(box, 40, photoHeight - 40),
                                           inWindow(box, photoWidth - 40, photoHeight - 40) };
    const double dimmed = brightness(desktop().picture(), nearCorner[0]);
    desktop().click({ box.midX(), box.midY() }, 2);
    ASSERT_TRUE(waitUntil([&] { return brightness(desktop().picture(), nearCorner[0]) > dimmed * 1.3; }, 5))
        << "the double tap did not clear the outline";
    // The finger goes down in the black above the photo's top-left corner and sets out straight down, so
    // that the drag begins there, then crosses to beyond the bottom-right corner.
    desktop().dragAlong({ { box.minX() + 1, box.minY() - 40 },
                          { box.minX() + 1, box.minY() - 30 },
                          { box.minX() + 1, box.minY() - 20 },
                          { box.midX(), box.midY() },
                          { box.maxX() - 1, box.maxY() + 12 } });
    // The ground at each corner is measured once the program has drawn the whole outline: its handles at
    // the photo's four corners and nothing dimmed (while the finger is on its way the ground is dimmed).
    const platform::Point photoCorners[] = { { box.minX(), box.minY() },
                                             { box.maxX(), box.minY() },
                                             { box.minX(), box.maxY() },
                                             { box.maxX(), box.maxY() } };
    double undimmed[4];
    ASSERT_TRUE(waitUntil(
        [&] {
            platform::Bitmap picture = desktop().picture();
            for (int i = 0; i < 4; ++i) {
                undimmed[i] = brightness(picture, nearCorner[i]);
                if (undimmed[i] < dimmed * 1.3 || !outlineNear(picture, photoCorners[i])) return false;
            }
            return true;
        },
        10))
        << "the outline was not drawn on the photo's edges";
    keepPicture("outline-on-the-edges");

    // Each corner, grabbed a few pixels inside the photo, goes 150 of the photo's pixels in.
    const char* names[] = { "top-left", "top-right", "bottom-left", "bottom-right" };
    const platform::Point corners[] = {
        { 0, 0 }, { photoWidth, 0 }, { 0, photoHeight }, { photoWidth, photoHeight }
    };
    std::vector<platform::Point> targets;
    for (int i = 0; i < 4; ++i) {
        const double inX = corners[i].x == 0 ? 1 : -1, inY = corners[i].y == 0 ? 1 : -1;
        const platform::Point grab = inWindow(box, corners[i].x + 8 * inX, corners[i].y + 8 * inY);
        targets.push_back({ corners[i].x + 150 * inX, corners[i].y + 150 * inY });
        desktop().drag(grab, inWindow(box, targets.back().x, targets.back().y), 16);
        // The ground the corner left now lies outside the outline, dimmed; the other corners' stays.
        EXPECT_TRUE(
            waitUntil([&] { return brightness(desktop().picture(), nearCorner[i]) < undimmed[i] * 0.8; }, 10))
            << "the " << names[i] << " corner did not move";
        for (int j = i + 1; j < 4; ++j)
            EXPECT_GT(brightness(desktop().picture(), nearCorner[j]), undimmed[j] * 0.9)
                << "dragging the " << names[i] << " corner moved the " << names[j] << " one";
        keepPicture(std::string(names[i]) + "-dragged");
    }
    ASSERT_NO_FATAL_FAILURE(fileUnder("Receipts"));

    std::vector<platform::Point> stored;
    ASSERT_TRUE(waitUntil([&] { return !(stored = storedCorners()).empty(); }, 10))
        << "the page was not stored with its corners";
    // A window pixel covers 2.5 of the photo's.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(stored[i].x, targets[i].x, 15) << names[i];
        EXPECT_NEAR(stored[i].y, targets[i].y, 15) << names[i];
    }
    keepPicture();
}

TEST_F(CropEditorJourney, AQuarterTurnWithTwoFingersTurnsThePhotoAndSwitchesCroppingOff) {
    ASSERT_NO_FATAL_FAILURE(importIntoCropEditor());
    platform::Rect box;
    ASSERT_TRUE(
        waitUntil([&] { return drawnFitting(static_cast<double>(photoHeight) / photoWidth, &box); }, 10))
        << "the photo is not drawn upright: " << box.width() << " x " << box.height();
    ASSERT_TRUE(detectedOutlineShown(box)) << "no outline around the sheet";
    // The detected outline takes in the sheet: the ground is dimmed, the sheet is not.
    const double dimmed = brightness(desktop().picture(), inWindow(box, 40, 40));
    turnQuarterClockwise();
    // Turned clockwise, the photo stands upright with the bars of its upper part on the right (a picture
    // while the fingers turn the view, at a slant, is not the end).
    EXPECT_TRUE(
        waitUntil([&] { return drawnFitting(static_cast<double>(photoWidth) / photoHeight, &box); }, 10))
        << "the photo was not turned in the editor: drawn " << box.width() << " x " << box.height();
    platform::Bitmap turned = keepPicture("turned");
    Darkness bars = darkPixels(turned, box);
    EXPECT_GT(bars.pixels, 0);
    EXPECT_GT(bars.meanX, 0.55) << "the photo was turned the other way";
    // Cropping is off: no outline anywhere, and the ground in the turned photo's four corners is no
    // longer dimmed.
    int outline = 0;
    for (int y = static_cast<int>(box.minY()); y < static_cast<int>(box.maxY()); y += 3)
        for (int x = static_cast<int>(box.minX()); x < static_cast<int>(box.maxX()); x += 3)
            outline += outlineNear(turned, { static_cast<double>(x), static_cast<double>(y) });
    EXPECT_EQ(outline, 0) << "an outline is still drawn after the turn";
    auto turnedAt = [&](double x, double y) {
        return platform::Point{ box.minX() + x * box.width() / photoHeight,
                                box.minY() + y * box.height() / photoWidth };
    };
    for (platform::Point ground :
         { turnedAt(40, 40), turnedAt(1160, 40), turnedAt(40, 1560), turnedAt(1160, 1560) })
        EXPECT_GT(brightness(turned, ground), dimmed * 1.3)
            << "the ground at " << ground.x << ", " << ground.y << " is still dimmed";
    ASSERT_NO_FATAL_FAILURE(fileUnder("Documents"));

    // The page is the whole turned photo: stored without corners and not cropped.
    ASSERT_TRUE(waitUntil([&] { return storeNumber("SELECT COUNT(*) FROM \"Page\"") == 1; }, 10))
        << "the page was not stored";
    EXPECT_TRUE(storedCorners().empty()) << "the page keeps corners after the turn";
    EXPECT_EQ(storeNumber("SELECT \"selectedCropMode\" FROM \"Page\""), 0);
    std::shared_ptr<platform::Image> page;
    ASSERT_TRUE(waitUntil([&] { return (page = processedPage()) != nullptr; }, 30))
        << "the page was not processed";
    const platform::Bitmap& pixels = page->bitmap();
    keepPicture(pixels, "page");
    EXPECT_LT(pixels.width(), pixels.height()) << "the page is not the photo turned";
    const platform::Rect whole{ 0, 0, static_cast<double>(pixels.width()),
                                static_cast<double>(pixels.height()) };
    Darkness written = darkPixels(pixels, whole);
    EXPECT_GT(written.pixels, 0);
    EXPECT_GT(written.meanX, 0.55) << "the page was written turned the other way";
    // Nothing was cut away: the bars run down [400, 1200) of the turned photo's 1600, a quarter of the
    // page from its top and its bottom (cut along the sheet, they would run nearly its whole height).
    const platform::Rect ink =
        boxOf(pixels, whole, [](const std::uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; });
    EXPECT_NEAR(ink.minY() / pixels.height(), 0.25, 0.04) << "the page is not the whole photo";
    EXPECT_NEAR(ink.maxY() / pixels.height(), 0.75, 0.04) << "the page is not the whole photo";
    ASSERT_NO_FATAL_FAILURE(closeImportMenu());
    ASSERT_TRUE(waitUntil([&] { return tiles().size() == 1; }, 10)) << "the library shows no document";
    EXPECT_TRUE(answers("ATOZ"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
