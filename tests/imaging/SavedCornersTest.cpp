/*
 * Pins down how saved corner text becomes a page outline: parse yields four points or nothing, and
 * outline fits four points into a photo of the given width and height or refuses them. The outline
 * takes its points in the order top left, top right, bottom left, bottom right.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/SavedCorners.h"

namespace folivan {
namespace {

TEST(SavedCorners, ReadsOnlyFourWellFormedFinitePoints) {
    auto points = SavedCorners::parse("{12.5, 30}|{ 980 , 28.25 }|{10,700}|{-3e1, 1e3}");
    ASSERT_TRUE(points);
    EXPECT_EQ((*points)[0], (platform::Point{ 12.5, 30 }));
    EXPECT_EQ((*points)[1], (platform::Point{ 980, 28.25 }));
    EXPECT_EQ((*points)[2], (platform::Point{ 10, 700 }));
    EXPECT_EQ((*points)[3], (platform::Point{ -30, 1000 }));

    // Good points at the start don't save a text: a missing or fifth point, a trailing separator
    // or stray text refuses the whole. 1e400 is well formed but too large for a double.
    const char* refused[] = {
        "",
        "{1, 2}|{3, 4}|{5, 6}",
        "{1, 2}|{3, 4}|{5, 6}|{7, 8}|{9, 10}",
        "{1, 2}|{3, 4}|{5, 6}|",
        "{1, 2}|{3, 4}|{5, 6}|{7}",
        "{1, 2}|{3, 4}|{5, 6}|7, 8",
        "{1, 2}|{3, 4}|{5, 6}|{7, 8} x",
        "{1, 2}|{3, 4}|{5, 6}|{7, 8",
        "{nan, 2}|{3, 4}|{5, 6}|{7, 8}",
        "{1, inf}|{3, 4}|{5, 6}|{7, 8}",
        "{1, 1e400}|{3, 4}|{5, 6}|{7, 8}",
        "{one, 2}|{3, 4}|{5, 6}|{7, 8}",
    };
    for (const char* text : refused) EXPECT_FALSE(SavedCorners::parse(text)) << text;
}

TEST(SavedCorners, OutlinesAreClampedIntoThePhotoAndDegenerateOnesRefused) {
    auto outline =
        SavedCorners::outline({ { { -40, -5 }, { 1300.7, 20 }, { 15.9, 950 }, { 1150, 880 } } }, 1200, 900);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->tlCorner()->x(), 0);
    EXPECT_EQ(outline->tlCorner()->y(), 0);
    EXPECT_EQ(outline->trCorner()->x(), 1199);
    EXPECT_EQ(outline->blCorner()->x(), 16);
    EXPECT_EQ(outline->blCorner()->y(), 899);
    EXPECT_TRUE(outline->isValid());

    // Whole pixels are taken towards the page's middle on every side, never out onto the ground.
    auto rounded = SavedCorners::outline(
        { { { 100.2, 50.7 }, { 1100.8, 60.3 }, { 90.6, 850.4 }, { 1110.1, 840.9 } } }, 1200, 900);
    ASSERT_TRUE(rounded);
    // Left corners round x up and right ones down; top corners round y up and bottom ones down.
    // Rounding to nearest would fail here, giving 100 for 100.2 and 1101 for 1100.8.
    const int expected[4][2] = { { 101, 51 }, { 1100, 61 }, { 91, 850 }, { 1110, 840 } };
    const std::shared_ptr<Npoint> corners[] = { rounded->tlCorner(), rounded->trCorner(), rounded->blCorner(),
                                                rounded->brCorner() };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i]->x(), expected[i][0]) << "corner " << i;
        EXPECT_EQ(corners[i]->y(), expected[i][1]) << "corner " << i;
    }

    // The last set has four distinct points until (-50, -50) and (-10, -20) both clamp to (0, 0),
    // so clamped points must be checked too.
    const SavedCorners::Points degenerate[] = {
        { { { 10, 10 }, { 10, 10 }, { 10, 800 }, { 900, 800 } } },      // two corners in one place
        { { { 10, 10 }, { 500, 10 }, { 900, 10 }, { 900, 800 } } },     // three on one line
        { { { -50, -50 }, { -10, -20 }, { 10, 800 }, { 900, 800 } } },  // clamped into one place
    };
    for (const auto& points : degenerate) EXPECT_FALSE(SavedCorners::outline(points, 1200, 900));
}

}  // namespace
}  // namespace folivan
