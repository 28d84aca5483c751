// The page-edge detector where the ground itself has edges: grain that the border of the picture
// must not turn into a page side, stripes that gather more points than the page's border, narrow
// pages, and a line search whose first partial fit must not hide the whole line.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imaging/CornerFinderV2.h"
#include "tests/support/SyntheticScene.h"

namespace folivan {
namespace {

using testing::PageContent;
using testing::SceneBackground;
using testing::SceneCorners;
using testing::SceneDescription;
using testing::SyntheticScene;

struct GroundCase {
    const char* name;
    SceneDescription scene;
    // The page runs off the frame: corners outside it are pulled onto its border.
    bool offTheFrame{ false };
};

void PrintTo(const GroundCase& test, std::ostream* stream) { *stream << test.name; }

// A true corner outside the frame is expected where the detector pulls it: onto the border of the
// corner's own quadrant, which for these pages is the frame's border.
double expectedCoordinate(double truth, int size) { return std::clamp(truth, 0.5, size - 0.5); }

// A document turned a little and seen slightly from below.
const SceneCorners kKeystonedDocument{
    { { 125.0, 112.2 }, { 530.2, 98.1 }, { 126.9, 411.0 }, { 549.1, 396.3 } }
};

class CornerFinderV2GroundTest : public ::testing::TestWithParam<GroundCase> {};

TEST_P(CornerFinderV2GroundTest, findsThePageWithinThreePixels) {
    const GroundCase& test = GetParam();
    SyntheticScene scene(test.scene);
    auto finder = CornerFinderV2::newWithImage(scene.record());

    auto outline = finder->computeCorners();

    const char* names[] = { "tl", "tr", "bl", "br" };
    const std::shared_ptr<Npoint> found[] = { outline->tlCorner(), outline->trCorner(), outline->blCorner(),
                                              outline->brCorner() };
    for (int i = 0; i < 4; ++i) {
        // A found corner is a pixel, whose centre lies half a pixel past its coordinates.
        EXPECT_NEAR(found[i]->x() + 0.5, expectedCoordinate(scene.corners()[i].x, test.scene.width), 3.0)
            << names[i] << ".x";
        EXPECT_NEAR(found[i]->y() + 0.5, expectedCoordinate(scene.corners()[i].y, test.scene.height), 3.0)
            << names[i] << ".y";
    }
    EXPECT_EQ(finder->overLimits(), test.offTheFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, CornerFinderV2GroundTest,
    ::testing::Values(
        // Grain makes the first pixel of a scan line stand out from the pixels after it.
        GroundCase{ "grainyGround",
                    { .corners = kKeystonedDocument,
                      .content = PageContent::Text,
                      .background = SceneBackground::Grainy,
                      .rowPadding = 64,
                      .seed = 4 } },
        GroundCase{ "noisyGroundUnderGradient",
                    { .corners = SyntheticScene::rotatedPage({ 330, 250 }, 400, 290, -5),
                      .content = PageContent::Text,
                      .background = SceneBackground::Noisy,
                      .lightingGradient = true,
                      .seed = 3 } },
        // Seams of the bands run the whole length of the side scan lines, close to the page's sides.
        GroundCase{ "stripedGround",
                    { .corners = kKeystonedDocument,
                      .content = PageContent::Text,
                      .background = SceneBackground::Striped,
                      .rowPadding = 64,
                      .seed = 4 } },
        // A card on bands along the frame's width: one seam crosses every top scan line.
        GroundCase{
            "stripedGroundUnderACard",
            { .corners = { { { 189.7, 106.2 }, { 513.1, 123.2 }, { 164.0, 327.3 }, { 515.5, 345.7 } } },
              .content = PageContent::Text,
              .background = SceneBackground::Striped,
              .lightingGradient = true,
              .seed = 10 } },
        // Only four or five scan lines cross its top and bottom.
        GroundCase{ "narrowReceipt",
                    { .corners = { { { 266.7, 64.6 }, { 385.5, 60.4 }, { 277.6, 448.4 }, { 401.4, 444.1 } } },
                      .content = PageContent::Text,
                      .background = SceneBackground::Noisy,
                      .rowPadding = 64,
                      .seed = 8 } },
        // The bottom-right corner lies beyond the right and the bottom of the frame; both sides still
        // show for part of their length.
        GroundCase{ "offTwoSides",
                    { .corners = { { { 60, 50 }, { 590, 40 }, { 50, 440 }, { 660, 510 } } },
                      .content = PageContent::Text,
                      .background = SceneBackground::Grainy,
                      .seed = 2 },
                    true }),
    [](const ::testing::TestParamInfo<GroundCase>& info) { return std::string(info.param.name); });

TEST(CornerFinderV2GroundTest, grainAtTheBorderGivesNoEdgePointThere) {
    SyntheticScene scene(
        { .corners = SyntheticScene::alignedPage(640, 480, 80), .background = SceneBackground::Grainy });
    auto finder = CornerFinderV2::newWithImage(scene.record());

    for (int side : { CornerFinderV2::kTopSide, CornerFinderV2::kLeftSide }) {
        auto points = finder->findEdgePoints(side);
        ASSERT_TRUE(points.has_value());
        std::set<int> linesAtThePage;
        for (const EdgePoint& point : *points) {
            // Grain gives weak points anywhere on the ground, but the first pixels are no edge.
            EXPECT_GT(point.c2, 12) << "side " << side << ", scan line " << point.c1;
            // The page's border lies 80 pixels in; its point one pixel past it.
            if (std::abs(point.c2 - 81) <= 1) linesAtThePage.insert(point.c1);
        }
        // Every scan line that crosses the page finds its border: all but the outermost ones.
        EXPECT_GE(linesAtThePage.size(), 12u) << "side " << side;
    }
}

TEST(CornerFinderV2GroundTest, aPartialFitFoundFirstDoesNotHideTheWholeLine) {
    SyntheticScene scene({ .withPage = false });
    auto finder = CornerFinderV2::newWithImage(scene.record());
    // The top side of a document on striped ground as the scan lines found it (x, y, value): on each
    // line weak points of the ground near the border, then the page's border, which runs from about
    // y = 111 at x = 128 to y = 71 at x = 512. The first pairs mix both; the fits they leave behind
    // after shrinking lie on the border's course without most of its points.
    const int found[][3] = { { 64, 9, 373 },   { 64, 190, 8162 },   { 96, 36, 95 },   { 96, 107, 22357 },
                             { 128, 22, 71 },  { 128, 111, 64232 }, { 160, 12, 167 }, { 160, 108, 59164 },
                             { 192, 39, 134 }, { 192, 104, 60353 }, { 224, 25, 52 },  { 224, 101, 74777 },
                             { 256, 13, 130 }, { 256, 98, 68368 },  { 288, 7, 6954 }, { 288, 94, 61550 },
                             { 320, 28, 61 },  { 320, 91, 66731 },  { 352, 14, 102 }, { 352, 87, 63554 },
                             { 384, 43, 140 }, { 384, 84, 74706 },  { 416, 30, 119 }, { 416, 81, 69214 },
                             { 448, 15, 59 },  { 448, 77, 80009 },  { 480, 6, 180 },  { 480, 74, 83650 },
                             { 512, 32, 122 }, { 512, 71, 60748 },  { 544, 19, 134 }, { 576, 48, 114 } };
    std::vector<EdgePoint> points;
    for (const auto& [x, y, value] : found) points.push_back(EdgePoint{ .c1 = x, .c2 = y, .value = value });

    std::optional<EdgeLine> line = finder->computeBestLines(points, 320, 0, 240);

    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->slope, -40.0 / 384, 0.01);
    EXPECT_NEAR(line->coef, 91.0f, 1.5);
    // Most of the fifteen points of the border on the line, each adding up to 320 + 200.
    EXPECT_GT(line->value, 6000.0f);
}

// A receipt lying across bands: a seam that crosses the whole picture gathers more points than the
// receipt's short top and bottom, but shows no page edge where it crosses the receipt. Found within
// 2% of the picture's width (the fit of a side with four points is looser than three pixels).
TEST(CornerFinderV2GroundTest, findsANarrowReceiptAcrossStripes) {
    const SceneDescription scenes[] = {
        { .corners = { { { 266.7, 64.6 }, { 385.5, 60.4 }, { 277.6, 448.4 }, { 401.4, 444.1 } } },
          .content = PageContent::Text,
          .background = SceneBackground::Striped,
          .rowPadding = 64,
          .seed = 8 },
        { .width = 1600,
          .height = 1200,
          .corners = { { { 746.9, 77.2 }, { 1031.4, 92.1 }, { 684.3, 1035.2 }, { 993.5, 1051.4 } } },
          .content = PageContent::Text,
          .background = SceneBackground::Striped,
          .lightingGradient = true,
          .pixelFormat = KES_PIXEL_RGBA,
          .seed = 6 },
    };
    for (const SceneDescription& description : scenes) {
        SyntheticScene scene(description);
        auto outline = CornerFinderV2::newWithImage(scene.record())->computeCorners();
        const double tolerance = 0.02 * description.width;
        const std::shared_ptr<Npoint> found[] = { outline->tlCorner(), outline->trCorner(),
                                                  outline->blCorner(), outline->brCorner() };
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(found[i]->x() + 0.5, scene.corners()[i].x, tolerance)
                << description.width << " " << i;
            EXPECT_NEAR(found[i]->y() + 0.5, scene.corners()[i].y, tolerance)
                << description.width << " " << i;
        }
    }
}

}  // namespace
}  // namespace folivan
