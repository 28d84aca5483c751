// The page-edge detector on camera pictures: narrow receipts, cards and documents on wood grain,
// stripes, waves, noise, plain and pale grounds, some under a band of shadow or along a lamp's edge,
// blurred, unevenly lit and JPEG-compressed, at the viewfinder's size and at photo sizes; and the ground
// alone, which has no page to find.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/CornerFinderV2.h"
#include "tests/support/CameraFrame.h"

namespace folivan {
namespace {

using testing::CameraFrame;
using testing::CameraFrameSpec;
using testing::FrameGround;
using testing::FramePage;

struct CameraCase {
    const char* name;
    CameraFrameSpec spec;
};

void PrintTo(const CameraCase& test, std::ostream* stream) { *stream << test.name; }

class CornerFinderV2CameraTest : public ::testing::TestWithParam<CameraCase> {};

// Every true corner has a found corner close by; the frame names its corners as the page reads, so a
// page lying across the picture has its top-left corner at one of the picture's right-hand corners.
TEST_P(CornerFinderV2CameraTest, findsEachCornerOfThePage) {
    const CameraCase& test = GetParam();
    CameraFrame frame(test.spec);
    auto finder = CornerFinderV2::newWithImage(frame.record());

    auto outline = finder->computeCorners();

    // Half a percent of the picture's width: 3 pixels of a viewfinder frame, 20 of a 12-megapixel photo.
    const double tolerance = std::max(3.0, 0.005 * test.spec.width);
    const std::shared_ptr<Npoint> found[] = { outline->tlCorner(), outline->trCorner(), outline->blCorner(),
                                              outline->brCorner() };
    for (const auto& truth : frame.corners()) {
        double nearest = 1e9;
        for (const auto& corner : found)
            nearest = std::min(nearest, std::hypot(corner->x() + 0.5 - truth.x, corner->y() + 0.5 - truth.y));
        EXPECT_LE(nearest, tolerance) << "corner at " << truth.x << "," << truth.y;
    }
    EXPECT_FALSE(finder->overLimits());
    // Sides found on the page's edge score as lines the camera may shoot on.
    for (float value :
         { finder->topValue(), finder->leftValue(), finder->rightValue(), finder->bottomValue() })
        EXPECT_GE(value, 1000.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CornerFinderV2CameraTest,
    ::testing::Values(
        // Narrow receipts, upright (even seeds) and lying across the picture (odd seeds).
        CameraCase{ "receiptOnWoodViewfinder",
                    { 640, 480, FramePage::Receipt, FrameGround::WoodGrain, 112, true } },
        CameraCase{ "receiptAcrossWoodViewfinder",
                    { 640, 480, FramePage::Receipt, FrameGround::WoodGrain, 111, true } },
        CameraCase{ "receiptOnWoodPhoto",
                    { 4000, 3000, FramePage::Receipt, FrameGround::WoodGrain, 114, false } },
        CameraCase{ "receiptAcrossStripes",
                    { 1280, 960, FramePage::Receipt, FrameGround::Stripes, 123, false } },
        CameraCase{ "receiptOnStripes",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Stripes, 121, false } },
        CameraCase{ "receiptOnNoise", { 1600, 1200, FramePage::Receipt, FrameGround::Noise, 132, false } },
        CameraCase{ "receiptOnPlainGround", { 640, 480, FramePage::Receipt, FrameGround::Plain, 102, true } },
        CameraCase{ "cardOnWood", { 1280, 960, FramePage::Card, FrameGround::WoodGrain, 211, false } },
        CameraCase{ "cardOnNoise", { 640, 480, FramePage::Card, FrameGround::Noise, 233, true } },
        CameraCase{ "documentOnStripes", { 640, 480, FramePage::Document, FrameGround::Stripes, 22, true } },
        CameraCase{ "documentAcrossWood",
                    { 1600, 1200, FramePage::Document, FrameGround::WoodGrain, 13, false } },
        // Print comes nearer the receipt's end than the samples either side of its edge lie apart.
        CameraCase{ "receiptPrintedNearItsEndOnWaves",
                    { 2000, 1500, FramePage::Receipt, FrameGround::Waves, 131, false } },
        // A pale stripe of the ground beside the receipt's side, nearly as bright as paper: the side is
        // where the stripe steps up to paper, not where the dark stripe outside it steps up to the pale.
        CameraCase{ "receiptBesideAPaleStripe",
                    { 640, 480, FramePage::Receipt, FrameGround::Stripes, 124, true } },
        // A narrow pale stripe lies between the receipt's end and a dark one: the step from dark to pale
        // comes first and is steeper, and the border's step, right after it, is not a ramp's slope.
        CameraCase{ "receiptEndingOnANarrowPaleStripe",
                    { 1280, 960, FramePage::Receipt, FrameGround::Stripes, 8121, false } },
        CameraCase{ "receiptBesideAPaleStripeUnderShadow",
                    { 640, 480, FramePage::Receipt, FrameGround::Stripes, 127, true, true, true } },
        // Print near a corner bites notches into the region and keeps it out of the corner itself.
        CameraCase{ "receiptPrintedIntoItsCornerOnWood",
                    { 640, 480, FramePage::Receipt, FrameGround::WoodGrain, 115, true } },
        CameraCase{ "receiptPrintedIntoItsCornerOnPlainGround",
                    { 2000, 1500, FramePage::Receipt, FrameGround::Plain, 105, false } },
        // A band of shadow across page and ground: the page's sides are its borders, not the shadow's
        // edges, which cross the page as soft ramps of light.
        CameraCase{ "documentUnderShadowOnPlainGround",
                    { 640, 480, FramePage::Document, FrameGround::Plain, 9, true, true, true } },
        CameraCase{ "documentUnderShadowOnWaves",
                    { 640, 480, FramePage::Document, FrameGround::Waves, 39, true, true, true } },
        CameraCase{ "receiptUnderShadowAcrossWood",
                    { 640, 480, FramePage::Receipt, FrameGround::WoodGrain, 117, true, true, true } },
        CameraCase{ "cardUnderShadowOnStripes",
                    { 640, 480, FramePage::Card, FrameGround::Stripes, 226, true, true, true } },
        // The band leaves the lit part of the page a four-cornered region of its own, whose side on the
        // band's edge runs on past the page over the ground.
        CameraCase{ "receiptUnderShadowOnPlainGroundPhoto",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Plain, 107, false, true, true } },
        // In the band, paper and ground both lie dark: a side there steps up by less than in the light,
        // by as large a share of the paper's brightness.
        CameraCase{ "receiptUnderShadowOnWavesPhoto",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Waves, 140, false, true, true } },
        CameraCase{ "documentHalfInShadowOnStripes",
                    { 640, 480, FramePage::Document, FrameGround::Stripes, 27, true, true, true } },
        CameraCase{ "receiptUnderShadowOnNoisePhoto",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Noise, 147, false, true, true } },
        // The band's edge is as crisp as a border where it crosses the page, and the lit part alone
        // fits its outline; the page reaches on past the band.
        CameraCase{ "documentPastACrispShadowEdgeOnNoisePhoto",
                    { 1280, 960, FramePage::Document, FrameGround::Noise, 49, false, true, true } },
        // Changes of light lead from the page into the band's shade over it and out onto the ground
        // beside it alike: only those that keep the page's region off the picture's border are paper.
        CameraCase{ "documentUnderShadowOnPlainGroundCrossedOnce",
                    { 640, 480, FramePage::Document, FrameGround::Plain, 7, true, true, true } },
        // A wave's crest as pale as the card meets its side: the card's region runs out along it to the
        // picture's border.
        CameraCase{ "cardUnderShadowOnWavesLeakingAlongAWave",
                    { 800, 600, FramePage::Card, FrameGround::Waves, 239, false, true, true } },
        // Pale stripes either side of the band's shade lead the receipt's region out over the ground,
        // short of the border, in strips too wide for the cut of a region leaking to it.
        CameraCase{ "receiptLeakingAlongPaleStripesEitherSideOfTheShadePhoto",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Stripes, 130, false, true, true } },
        // Past the card's corner under the band, a stripe's blurred edge and the shade's fall-off darken
        // the ground across both of its sides' lines; its border steps on neither.
        CameraCase{ "cardUnderShadowWithAStripesEdgeAlongItsSide",
                    { 640, 480, FramePage::Card, FrameGround::Stripes, 9226, true, true, true } },
        // Print comes within a few pixels of the receipt's side, which the band's shade crosses with a
        // pale stripe alongside.
        CameraCase{ "receiptPrintedNearItsSideInTheShadeBesideAPaleStripe",
                    { 640, 480, FramePage::Receipt, FrameGround::Stripes, 7128, true, true, true } },
        CameraCase{ "receiptUnderShadowOnWavesCrossedOnce",
                    { 640, 480, FramePage::Receipt, FrameGround::Waves, 137, true, true, true } },
        CameraCase{ "cardUnderShadowOnPlainGroundCrossedOnce",
                    { 800, 600, FramePage::Card, FrameGround::Plain, 210, false, true, true } },
        // Waves along a receipt's side rise outward of its edge nearly as steeply as the edge does.
        CameraCase{ "receiptAlongWaves", { 800, 600, FramePage::Receipt, FrameGround::Waves, 131, false } },
        CameraCase{ "receiptAlongWavesUnderShadow",
                    { 640, 480, FramePage::Receipt, FrameGround::Waves, 140, true, true, true } },
        // A lamp's soft edge runs along one side of the page on a pale ground: past where it crosses the
        // side, the shaded paper is darker than the lit ground outside, and only the border's own step
        // on the side's line still rises into the page.
        CameraCase{ "documentAlongALampsEdgeOnAPaleGround",
                    { 1280, 960, FramePage::Document, FrameGround::Pale, 56, false, true, true, true } },
        CameraCase{ "cardAlongALampsEdgeOnAPaleGroundPhoto",
                    { 1920, 1080, FramePage::Card, FrameGround::Pale, 5257, false, true, true, true } },
        // The lamp's edge lies on the receipt's side all along it: nowhere there is the paper brighter
        // than the ground, and the border's step on the line is all that shows the side.
        CameraCase{ "receiptWhollyInTheShadeOfALampsEdgeAlongItsSide",
                    { 1600, 1200, FramePage::Receipt, FrameGround::Pale, 156, false, true, true, true } },
        // In a viewfinder frame the lamp's soft edge is as narrow as a few borders are wide: across the
        // side its slope outruns the border's step, and the light falls into the page all along it, or
        // rises into it on one stretch and falls on the others; the border's step still stands out of
        // the slope.
        CameraCase{ "documentWhereALampsEdgeOutrunsItsSideViewfinder",
                    { 640, 480, FramePage::Document, FrameGround::Pale, 57, true, true, true, true } },
        CameraCase{ "documentWhereALampsEdgeCrossesItsSideViewfinder",
                    { 640, 480, FramePage::Document, FrameGround::Pale, 58, true, true, true, true } },
        CameraCase{ "cardAlongALampsEdgeViewfinder",
                    { 640, 480, FramePage::Card, FrameGround::Pale, 258, true, true, true, true } },
        // The lamp's soft edge along the receipt is wider than a few cells: the page's region stops at the
        // foot of its ramp, and the border lies up the ramp, where the light falls into the page less
        // steeply for a moment, the paper there brighter than the ground beside it under the same light.
        CameraCase{ "receiptEndUpALampsRampViewfinder",
                    { 640, 480, FramePage::Receipt, FrameGround::Pale, 156, true, true, true, true } },
        CameraCase{ "receiptSideUpALampsRamp",
                    { 800, 600, FramePage::Receipt, FrameGround::Pale, 159, false, true, true, true } },
        CameraCase{ "receiptSideUpALampsRampWidePhoto",
                    { 1920, 1080, FramePage::Receipt, FrameGround::Pale, 160, false, true, true, true } },
        // A band of shade crosses the document on stripes: the foot of its ramp stands out of the slope
        // at a few of the side's samples only, and draws no side there.
        CameraCase{ "documentUnderShadowOnStripesPhoto",
                    { 1920, 1080, FramePage::Document, FrameGround::Stripes, 30, false, true, true } }),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

class CornerFinderV2EmptyGroundTest : public ::testing::TestWithParam<FrameGround> {};

TEST_P(CornerFinderV2EmptyGroundTest, answersTheWholePicture) {
    CameraFrame frame({ 640, 480, FramePage::Document, GetParam(), 7, true, false });
    auto finder = CornerFinderV2::newWithImage(frame.record());

    auto outline = finder->computeCorners();

    EXPECT_EQ(outline->tlCorner()->x(), 0);
    EXPECT_EQ(outline->tlCorner()->y(), 0);
    EXPECT_EQ(outline->trCorner()->x(), 639);
    EXPECT_EQ(outline->trCorner()->y(), 0);
    EXPECT_EQ(outline->blCorner()->x(), 0);
    EXPECT_EQ(outline->blCorner()->y(), 479);
    EXPECT_EQ(outline->brCorner()->x(), 639);
    EXPECT_EQ(outline->brCorner()->y(), 479);
}

INSTANTIATE_TEST_SUITE_P(Grounds, CornerFinderV2EmptyGroundTest,
                         ::testing::Values(FrameGround::Plain, FrameGround::WoodGrain, FrameGround::Stripes,
                                           FrameGround::Noise, FrameGround::Waves));

}  // namespace
}  // namespace folivan
