// The corner string and paper size a page takes from the moment of its shot.
#include <gtest/gtest.h>

#include "capture/PictureState.h"
#include "storage/BusinessCardPreset.h"
#include "storage/DocumentPreset.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

using platform::InterfaceOrientation;

class PictureStateTest : public testing::TestSandbox {};

// A shot with cropping on and a tracked page. The corners are listed top left, top right, bottom
// left, bottom right in the 640 x 480 frame, whatever orientation is passed; only the string made
// from them depends on it.
PictureState trackedPage(InterfaceOrientation orientation) {
    PictureState state;
    state.cropEdges = 2;
    state.orientation = orientation;
    state.tracked.corners = { platform::Point{ 100, 80 }, { 540, 80 }, { 100, 400 }, { 540, 400 } };
    state.tracked.frame = { 640, 480 };
    return state;
}

TEST_F(PictureStateTest, TheFramesCornersLandOnTheStillInTheOrderOfTheInterfaceOrientation) {
    // The landscape frame turned a quarter turn onto the portrait still: frame (x, y) of 640 x 480 lies at
    // ((480 - y) * 4, x * 4) on 1920 x 2560, so TL (1600, 400), TR (1600, 2160), BL (320, 400), BR (320,
    // 2160).
    struct Case {
        InterfaceOrientation orientation;
        const char* corners;
    };
    // Each row holds the same four points and differs only in which comes first. In portrait the
    // frame's bottom left (100, 400) becomes ((480 - 400) * 4, 100 * 4) = (320, 400), the top left
    // of the still. LandscapeRight keeps the frame's own order.
    const Case cases[] = {
        { InterfaceOrientation::Portrait, "{320, 400}|{1600, 400}|{320, 2160}|{1600, 2160}" },
        { InterfaceOrientation::PortraitUpsideDown, "{1600, 2160}|{320, 2160}|{1600, 400}|{320, 400}" },
        { InterfaceOrientation::LandscapeRight, "{1600, 400}|{1600, 2160}|{320, 400}|{320, 2160}" },
        { InterfaceOrientation::LandscapeLeft, "{320, 2160}|{320, 400}|{1600, 2160}|{1600, 400}" },
    };
    for (const auto& c : cases) {
        // A missing string turns into "none" and so fails as a plain mismatch.
        EXPECT_EQ(trackedPage(c.orientation).cornerString({ 1920, 2560 }).value_or("none"), c.corners)
            << static_cast<int>(c.orientation);
    }
}

TEST_F(PictureStateTest, CroppingOffOrNoTrackedFrameGivesNoCorners) {
    auto state = trackedPage(InterfaceOrientation::Portrait);
    state.cropEdges = 0;
    EXPECT_FALSE(state.cornerString({ 1920, 2560 }));
    // Built afresh so that cropping is on again and the empty frame is the only reason left for
    // giving no corners.
    state = trackedPage(InterfaceOrientation::Portrait);
    state.tracked.frame = {};
    EXPECT_FALSE(state.cornerString({ 1920, 2560 }));
}

TEST_F(PictureStateTest, ThePaperTurnsForLandscapeAndForBusinessCards) {
    PictureState state;
    state.preset = PresetBase::make<DocumentPreset>();
    state.preset->setPhysicalSize({ 210, 297 });
    state.orientation = InterfaceOrientation::Portrait;
    EXPECT_EQ(state.pageSize(), (PhysicalSize{ 210, 297 }));
    for (auto landscape : { InterfaceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft }) {
        // Both landscape directions swap width and height alike, so 210 x 297 becomes 297 x 210.
        state.orientation = landscape;
        EXPECT_EQ(state.pageSize(), (PhysicalSize{ 297, 210 }));
    }
    state.preset = PresetBase::make<BusinessCardPreset>();
    state.orientation = InterfaceOrientation::Portrait;
    // The size is read from the preset, so the test holds for whatever card size it has. A card is
    // swapped even in portrait, where a document is left alone.
    const PhysicalSize card = state.preset->physicalSize();
    EXPECT_EQ(state.pageSize(), (PhysicalSize{ card.height, card.width }));
}

}  // namespace
}  // namespace folivan
