// Corners found on a 640 x 480 viewfinder frame and scaled to the still lie up to a frame pixel off the
// page; refined on the still, the outline's sides run on paper all along, so that the processed page
// shows no ground at its border. The user's own corners never pass through here.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/EdgeRefinement.h"
#include "tests/support/SyntheticScene.h"

namespace folivan {
namespace {

using platform::Point;
using testing::PageContent;
using testing::SceneBackground;
using testing::SyntheticScene;

constexpr int kStillWidth = 1600, kStillHeight = 1200;
constexpr double kFrameScale = kStillWidth / 640.0;

std::shared_ptr<platform::Image> imageOf(SyntheticScene& scene) {
    const kes_image_struct* record = scene.record();
    platform::Bitmap bitmap = platform::Bitmap::allocate(record->width, record->height, true);
    for (int y = 0; y < record->height; ++y)
        std::copy_n(record->data + static_cast<std::ptrdiff_t>(y) * record->bytesPerRow, 4 * record->width,
                    bitmap.mutablePixels() + static_cast<std::ptrdiff_t>(y) * bitmap.bytesPerRow());
    return std::make_shared<platform::Image>(std::move(bitmap));
}

// The darkest pixel the outline's four sides run over: the first and last rows and columns the warp
// takes from the still.
double darkestOnSides(const platform::Image& still, const EdgeRefinement::Corners& c) {
    const platform::Bitmap& bitmap = still.bitmap();
    double darkest = 255;
    for (auto [a, b] : { std::pair{ c[0], c[1] }, std::pair{ c[1], c[3] }, std::pair{ c[3], c[2] },
                         std::pair{ c[2], c[0] } }) {
        const int steps = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int x = static_cast<int>(a.x + t * (b.x - a.x)),
                      y = static_cast<int>(a.y + t * (b.y - a.y));
            const std::uint8_t* pixel = bitmap.row(y) + 4 * x;
            darkest = std::min(darkest, (pixel[0] + pixel[1] + pixel[2]) / 3.0);
        }
    }
    return darkest;
}

TEST(EdgeRefinementTest, CornersScaledFromTheViewfinderMoveOntoThePaperOfTheStill) {
    for (const SceneBackground background : { SceneBackground::Uniform, SceneBackground::Textured }) {
        SyntheticScene scene({ .width = kStillWidth,
                               .height = kStillHeight,
                               .corners = SyntheticScene::rotatedPage({ 810, 590 }, 1100, 800, 4),
                               .content = PageContent::Text,
                               .background = background,
                               .pixelFormat = KES_PIXEL_RGBA });
        auto still = imageOf(scene);
        // As the viewfinder gives them: whole frame pixels, each a frame pixel further out than the page,
        // so up to two frame pixels off its edge.
        const Point centre{ 810, 590 };
        EdgeRefinement::Corners scaled;
        for (int i = 0; i < 4; ++i) {
            const auto truth = scene.corners()[i];
            const double outX = truth.x < centre.x ? -1 : 1, outY = truth.y < centre.y ? -1 : 1;
            scaled[i] = { (std::floor(truth.x / kFrameScale) + outX) * kFrameScale,
                          (std::floor(truth.y / kFrameScale) + outY) * kFrameScale };
        }
        ASSERT_LT(darkestOnSides(*still, scaled), 150) << "the scaled outline should reach the ground";

        const EdgeRefinement::Corners refined =
            EdgeRefinement::refinedCorners(*still, scaled, 2 * kFrameScale);

        // Paper is (236, 233, 226); ground and the edge's mixed pixels are darker.
        EXPECT_GT(darkestOnSides(*still, refined), 215);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(refined[i].x, scene.corners()[i].x, 5.0) << i;
            EXPECT_NEAR(refined[i].y, scene.corners()[i].y, 5.0) << i;
        }
    }
}

// Where the still shows no edge near a side (a uniform picture), the corners stay as they were.
TEST(EdgeRefinementTest, WithoutAnEdgeNearByTheCornersStay) {
    SyntheticScene scene({ .width = 400, .height = 300, .withPage = false, .pixelFormat = KES_PIXEL_RGBA });
    auto still = imageOf(scene);
    const EdgeRefinement::Corners corners{ { { 50, 40 }, { 350, 45 }, { 45, 260 }, { 352, 255 } } };

    const EdgeRefinement::Corners refined = EdgeRefinement::refinedCorners(*still, corners, 3);

    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(refined[i].x, corners[i].x, 1e-6);
        EXPECT_NEAR(refined[i].y, corners[i].y, 1e-6);
    }
}

}  // namespace
}  // namespace folivan
