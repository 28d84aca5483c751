// The page-edge detector on generated scenes: where it finds pages, and what it answers when there is
// no page to find.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "imaging/CornerFinderV2.h"
#include "tests/support/SyntheticScene.h"

namespace folivan {
namespace {

using testing::PageContent;
using testing::SceneBackground;
using testing::SceneCorners;
using testing::SceneDescription;
using testing::ScenePoint;
using testing::SyntheticScene;

// One run's results, copied out of the detector, so that a test can compare runs whose detectors
// are already gone.
struct Detection {
    std::shared_ptr<Tetragon> outline;
    float values[4]{0, 0, 0, 0};  // top, left, right, bottom
    bool overLimits{false};
};

// computeCorners has to run before the values and the flag are read: a new detector still holds 0
// in all four values and a lowered flag. The detector ends with this function; the outline lives
// on through its shared pointer. The scene's record must be a colour one, since newWithImage
// answers null for others and the result is used unchecked.
Detection detect(SyntheticScene& scene) {
    auto finder = CornerFinderV2::newWithImage(scene.record());
    Detection detection;
    detection.outline = finder->computeCorners();
    detection.values[0] = finder->topValue();
    detection.values[1] = finder->leftValue();
    detection.values[2] = finder->rightValue();
    detection.values[3] = finder->bottomValue();
    detection.overLimits = finder->overLimits();
    return detection;
}

// The corners come row by row (tl, tr, bl, br), not around the outline, which is also the order of
// SceneCorners, so one index serves both. The pointers are borrowed: the outline has to outlive
// the array.
std::array<const Npoint*, 4> cornersOf(const Tetragon& outline) {
    return {outline.tlCorner().get(), outline.trCorner().get(), outline.blCorner().get(),
            outline.brCorner().get()};
}

// A found corner is a pixel, whose centre lies half a pixel past its coordinates; the scene's corners
// are exact positions.
void expectCornerNear(const Npoint& found, ScenePoint truth, double tolerance, const char* name) {
    EXPECT_NEAR(found.x() + 0.5, truth.x, tolerance) << name << ".x";
    EXPECT_NEAR(found.y() + 0.5, truth.y, tolerance) << name << ".y";
}

// Corners before index first are skipped. A page whose top-left corner lies outside the frame
// passes 1, because that corner's true position can't be reached by any found pixel.
void expectCornersNear(const Tetragon& outline, const SceneCorners& truth, double tolerance, int first = 0) {
    const char* names[] = {"tl", "tr", "bl", "br"};
    auto found = cornersOf(outline);
    for (int i = first; i < 4; ++i) expectCornerNear(*found[i], truth[i], tolerance, names[i]);
}

// Compares exactly, floats included: equal pictures must lead through the same arithmetic, so a
// tolerance would only hide a difference.
void expectSameDetection(const Detection& a, const Detection& b) {
    auto first = cornersOf(*a.outline);
    auto second = cornersOf(*b.outline);
    // One index walks two unrelated lists of four: corners in the order tl, tr, bl, br and side
    // values in the order top, left, right, bottom. Index 1 is the top-right corner, but the left
    // side.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first[i]->x(), second[i]->x());
        EXPECT_EQ(first[i]->y(), second[i]->y());
        EXPECT_EQ(a.values[i], b.values[i]);
    }
    EXPECT_EQ(a.overLimits, b.overLimits);
}

TEST(CornerFinderV2Test, findsAnAxisAlignedPageWithinTwoPixels) {
    SyntheticScene scene({.corners = SyntheticScene::alignedPage(640, 480, 60)});

    Detection detection = detect(scene);

    // With a true coordinate of 60 and the half pixel added, the pixels 58 to 61 pass.
    expectCornersNear(*detection.outline, scene.corners(), 2.0);
    EXPECT_FALSE(detection.overLimits);
    // A side without a line keeps the default line's value of 1. A point on a line adds 320 to
    // 520, so 1000 takes at least two points and can't come from the default.
    for (float value : detection.values) EXPECT_GE(value, 1000.0f);
}

struct PageCase {
    const char* name;
    SceneDescription scene;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the bytes of the struct, so it has to stay in the namespace of PageCase.
void PrintTo(const PageCase& test, std::ostream* stream) { *stream << test.name; }

class CornerFinderV2PageTest : public ::testing::TestWithParam<PageCase> {};

// The raised flag would mean that two sides met outside their corner's quadrant and were pulled
// back, so it has to stay down for pages that lie wholly inside the frame.
TEST_P(CornerFinderV2PageTest, findsThePageWithinThreePixels) {
    SyntheticScene scene(GetParam().scene);

    Detection detection = detect(scene);

    expectCornersNear(*detection.outline, scene.corners(), 3.0);
    EXPECT_FALSE(detection.overLimits);
}

const ScenePoint kFrameCentre{320, 240};

// Every corner has to stay in its own quadrant of the frame. For rotated30 this is close: one
// upper corner lies 180 * sin 30 - 120 * cos 30 = -13.9 from the centre, about 14 pixels above the
// middle row. Past about 34 degrees it would cross that row. The names become parts of test names,
// so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Scenes, CornerFinderV2PageTest,
    ::testing::Values(PageCase{"rotated10",
                               {.corners = SyntheticScene::rotatedPage(kFrameCentre, 400, 300, 10),
                                .content = PageContent::Text,
                                .background = SceneBackground::Noisy}},
                      PageCase{"rotated30",
                               {.corners = SyntheticScene::rotatedPage(kFrameCentre, 360, 240, 30),
                                .background = SceneBackground::Textured}},
                      PageCase{"rotatedBackUnderGradient",
                               {.corners = SyntheticScene::rotatedPage(kFrameCentre, 420, 320, -12),
                                .content = PageContent::Text,
                                .lightingGradient = true}},
                      PageCase{"keystoned",
                               {.corners = {{{150, 70}, {490, 70}, {80, 420}, {560, 420}}},
                                .content = PageContent::Text}},
                      PageCase{"keystonedAndTurned",
                               {.corners = {{{190, 50}, {470, 90}, {70, 400}, {585, 445}}},
                                .background = SceneBackground::Noisy,
                                .lightingGradient = true,
                                .pixelFormat = KES_PIXEL_RGBA,
                                .rowPadding = 64}}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(CornerFinderV2Test, findsThePageOfATwelveMegapixelPhoto) {
    SyntheticScene scene({.width = 3024,
                          .height = 4032,
                          .corners = SyntheticScene::rotatedPage({1512, 2016}, 2400, 3300, 4),
                          .content = PageContent::Text,
                          .background = SceneBackground::Noisy,
                          .lightingGradient = true,
                          .pixelFormat = KES_PIXEL_RGBA});

    Detection detection = detect(scene);

    // The tolerance does not grow with the picture: 3 pixels are about 0.1% of this width, against
    // about 0.5% of a frame 640 wide.
    expectCornersNear(*detection.outline, scene.corners(), 3.0);
    EXPECT_FALSE(detection.overLimits);
}

// The left side runs from (-30, 70) to (40, 440) and enters the frame only at about y = 229, so
// its line has to be found from the lower part and extended up to the corner.
TEST(CornerFinderV2Test, clampsTheCornerOfAPageCutOffByTheBorder) {
    // The top-left corner lies left of the frame; the top and left sides still show.
    SyntheticScene scene({.corners = {{{-30, 70}, {560, 40}, {40, 440}, {590, 420}}}});

    Detection detection = detect(scene);

    EXPECT_TRUE(detection.overLimits);
    // Only x is pulled, from about -30 to the border; y stays where the two lines meet.
    EXPECT_EQ(detection.outline->tlCorner()->x(), 0);
    EXPECT_NEAR(detection.outline->tlCorner()->y(), 70, 3.0);
    expectCornersNear(*detection.outline, scene.corners(), 3.0, 1);
}

struct FallbackCase {
    int width;
    int height;
    // A page well inside the frame, which frames under 96 pixels do not look for.
    bool withPage{false};
};

class CornerFinderV2FallbackTest : public ::testing::TestWithParam<FallbackCase> {};

// Without a page's edge on every side the outline is the whole picture; the side values stay those of
// the default lines.
TEST_P(CornerFinderV2FallbackTest, answersTheWholePicture) {
    // The page is inset by 20 pixels, which leaves it 55 wide in a frame of 95. It is there to
    // show that the frame's size, and not a missing page, leads to the whole picture.
    const auto [width, height, withPage] = GetParam();
    SyntheticScene scene({.width = width,
                          .height = height,
                          .withPage = withPage,
                          .corners = SyntheticScene::alignedPage(width, height, 20)});

    Detection detection = detect(scene);

    // Corners are pixels, so the far ones are the last column and row, not the width and height.
    const int expected[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
    auto found = cornersOf(*detection.outline);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(found[i]->x(), expected[i][0]);
        EXPECT_EQ(found[i]->y(), expected[i][1]);
        EXPECT_EQ(detection.values[i], 1.0f);
    }
    // Answering the whole picture is not a pull onto the border, so the flag stays down.
    EXPECT_FALSE(detection.overLimits);
}

// A flatbed scanner's picture is all sheet, its text to 5 mm of the picture's edges: the edges of the
// text block are no page edges (the paper lies outside them, not inside), so nothing of it is cut.
TEST(CornerFinderV2Test, aSheetThatFillsThePictureKeepsTheWholePicture) {
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1600, 1200}}) {
        // The scene's text keeps 12% margins: the sheet reaches past the picture until they are 2.4%.
        constexpr double kScale = 0.476 / 0.38;
        // At 640 x 480 the sheet is about 802 pixels wide and overhangs the picture by about 81 on
        // either side, while its text starts about 15 pixels in. The text block therefore offers
        // the only long edges in view, and a detector that took them for the page would move the
        // corners inwards.
        SyntheticScene scene({.width = width,
                              .height = height,
                              .corners = SyntheticScene::rotatedPage({width / 2.0, height / 2.0},
                                                                     width * kScale, height * kScale, 0.5),
                              .content = PageContent::Text,
                              .pixelFormat = KES_PIXEL_RGBA});

        Detection detection = detect(scene);

        SCOPED_TRACE(width);
        const int expected[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        auto found = cornersOf(*detection.outline);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(found[i]->x(), expected[i][0]);
            EXPECT_EQ(found[i]->y(), expected[i][1]);
        }
    }
}

// 95 stands just below the limit of 96, once as the width and once as the height, so each
// dimension has to be checked by itself. The odd sizes 641 x 479 have no whole middle, and 3 x 3
// leaves hardly any room to scan.
INSTANTIATE_TEST_SUITE_P(Frames, CornerFinderV2FallbackTest,
                         ::testing::Values(FallbackCase{640, 480}, FallbackCase{641, 479},
                                           FallbackCase{95, 300, true}, FallbackCase{300, 95, true},
                                           FallbackCase{3, 3}));

TEST(CornerFinderV2Test, refusesRecordsThatAreNotColour) {
    SyntheticScene scene({.withPage = false});
    // A shallow copy: the pixels still belong to the scene, and only the format differs from a
    // record the detector accepts.
    kes_image_struct gray = *scene.record();
    gray.pixelFormat = KES_PIXEL_GRAY;

    ::testing::internal::CaptureStderr();
    auto finder = CornerFinderV2::newWithImage(&gray);
    auto none = CornerFinderV2::newWithImage(nullptr);
    std::string messages = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(finder, nullptr);
    EXPECT_EQ(none, nullptr);
    // One message for each refused record, null included. The comparison is exact, so any further
    // output to stderr between capture and read fails the test.
    EXPECT_EQ(messages, "Wrong pixel format\nWrong pixel format\n");
}

TEST(CornerFinderV2Test, channelOrderAndRowPaddingDoNotChangeTheResult) {
    SceneDescription description{.corners = SyntheticScene::rotatedPage(kFrameCentre, 380, 280, 7),
                                 .content = PageContent::Text,
                                 .background = SceneBackground::Cluttered,
                                 .lightingGradient = true};
    SyntheticScene bgra(description);
    description.pixelFormat = KES_PIXEL_RGBA;
    SyntheticScene rgba(description);
    // The changes add up: this scene is RGBA and padded. Its rows take 640 * 4 + 36 = 2596 bytes,
    // so code that derived the row length from the width would slip by nine pixels with every row.
    description.rowPadding = 36;
    SyntheticScene padded(description);

    Detection reference = detect(bgra);
    expectSameDetection(reference, detect(rgba));
    expectSameDetection(reference, detect(padded));
}

TEST(CornerFinderV2Test, newDetectorStartsEmpty) {
    SyntheticScene scene({.withPage = false});
    auto finder = CornerFinderV2::newWithImage(scene.record());

    // The same pointer, not an equal record: the detector refers to the caller's struct, which has
    // to outlive it.
    EXPECT_EQ(finder->image(), scene.record());
    EXPECT_EQ(finder->topValue(), 0.0f);
    EXPECT_EQ(finder->leftValue(), 0.0f);
    EXPECT_EQ(finder->rightValue(), 0.0f);
    EXPECT_EQ(finder->bottomValue(), 0.0f);
    EXPECT_FALSE(finder->overLimits());
    EXPECT_EQ(finder->debugPoints(), nullptr);

    // A list attached beforehand does not survive computeCorners, which leaves the pointer null.
    finder->setDebugPoints(std::make_shared<std::vector<EdgePoint>>());
    finder->computeCorners();
    EXPECT_EQ(finder->debugPoints(), nullptr);
}

TEST(CornerFinderV2Test, evaluatesTheSidesOfTheFoundOutline) {
    SyntheticScene scene({.corners = SyntheticScene::alignedPage(640, 480, 60)});
    auto finder = CornerFinderV2::newWithImage(scene.record());
    auto outline = finder->computeCorners();
    // The search leaves the flag down for this page, so it is raised by hand to show that
    // evaluteEdges replaces the four values but does not touch the flag.
    finder->setOverLimits(true);

    finder->evaluteEdges(*outline);

    // Paper against ground differs by about 160 in each channel.
    for (float value :
         {finder->topValue(), finder->leftValue(), finder->rightValue(), finder->bottomValue()}) {
        // The contrast is a squared difference: a step of 160 gives about 25600, and 15000 still
        // asks for a step of about 122.
        EXPECT_GT(value, 15000.0f);
    }
    EXPECT_TRUE(finder->overLimits());
}

// A 100 x 100 frame whose rows above y = 50 are 150 in every channel and the rest 50.
class EdgeContrastTest : public ::testing::Test {
  protected:
    // The order matters: the pixels get their final size before the record takes their address,
    // and the record is filled before the detector sees it. Resizing m_pixels later would leave
    // the record pointing at freed memory.
    void SetUp() override {
        m_pixels.assign(100 * 100 * 4, 0);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                std::uint8_t* pixel = &m_pixels[(y * 100 + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = y < 50 ? 150 : 50;
                pixel[3] = 255;
            }
        }
        m_record.data = m_pixels.data();
        m_record.width = m_record.height = 100;
        m_record.bytesPerRow = 400;
        m_record.pixelFormat = KES_PIXEL_RGBA;
        m_finder = CornerFinderV2::newWithImage(&m_record);
    }

    float contrast(Npoint a, Npoint b) const { return m_finder->evaluateEdgeFrom(a, b); }

    // Declared in order of dependence: members are destroyed in reverse, so the detector goes
    // before the record it refers to, and the record before its pixels.
    std::vector<std::uint8_t> m_pixels;
    kes_image_struct m_record;
    std::shared_ptr<CornerFinderV2> m_finder;
};

TEST_F(EdgeContrastTest, measuresTheStepAcrossASegment) {
    // The rows on either side of the segment differ by 150 - 50 = 100, squared 10000. Squaring
    // drops the sign, so walking the other way gives the same score.
    EXPECT_EQ(contrast({10, 50}, {90, 50}), 10000.0f);
    EXPECT_EQ(contrast({90, 50}, {10, 50}), 10000.0f);
    // Drifting two rows away from the step over 80 columns costs nothing.
    EXPECT_EQ(contrast({10, 50}, {90, 52}), 10000.0f);
    EXPECT_EQ(contrast({10, 20}, {90, 20}), 0.0f);
    // Walking along y the compared pixels lie left and right: no step there.
    EXPECT_EQ(contrast({50, 10}, {50, 90}), 0.0f);
}

TEST_F(EdgeContrastTest, endsAloneOrNeighbouringScoreNothing) {
    // These ends lie on the step, where a long segment scores 10000, so the 0 comes from the
    // length alone.
    EXPECT_EQ(contrast({40, 50}, {40, 50}), 0.0f);
    EXPECT_EQ(contrast({40, 50}, {41, 50}), 0.0f);
    EXPECT_EQ(contrast({40, 50}, {40, 51}), 0.0f);
}

TEST_F(EdgeContrastTest, keepsItsWalkInsideTheImage) {
    // Only the part of the segment over the image is measured, whatever the ends.
    EXPECT_EQ(contrast({-500, 50}, {90, 50}), 10000.0f);
    EXPECT_EQ(contrast({10, 50}, {100000, 50}), 10000.0f);
    // The distance between these ends is 4294967295, which overflows a 32-bit int, and a walk over
    // all of it would take billions of steps.
    EXPECT_EQ(contrast({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}), 0.0f);
    // The rows span the image but the columns start at 200, beyond its width of 100, so nothing is
    // left to measure.
    EXPECT_EQ(contrast({200, -300}, {400, 900}), 0.0f);

    // Each corner gets one coordinate far outside and is shared by two sides, so both ends of
    // every side are displaced.
    Tetragon outside;
    outside.tlCorner()->setX(-1000);
    outside.trCorner()->setY(INT_MIN);
    outside.blCorner()->setX(INT_MAX);
    outside.brCorner()->setY(5000);
    m_finder->evaluteEdges(outside);
    for (float value :
         {m_finder->topValue(), m_finder->leftValue(), m_finder->rightValue(), m_finder->bottomValue()}) {
        // Asks only for a finite number: an average over no measured pixels would be a division by
        // zero and show up here as NaN.
        EXPECT_TRUE(std::isfinite(value));
    }
}

}  // namespace
}  // namespace folivan
