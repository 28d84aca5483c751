// The page-edge detector on JPEG files: the page found as in the file's decoded picture, upright where the
// file is stored turned; bytes that are no picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/CornerFinderV2.h"
#include "imaging/kes_image.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/support/CameraFrame.h"

namespace folivan {
namespace {

using testing::CameraFrame;
using testing::FrameGround;
using testing::FramePage;

// The frame's picture stored a quarter turn counterclockwise, its EXIF saying to show it turned
// clockwise: upright, it is the frame again.
platform::Data storedTurned(CameraFrame& frame) {
    const kes_image_struct* upright = frame.record();
    const int width = upright->width, height = upright->height;
    platform::Bitmap stored = platform::Bitmap::allocate(height, width, true);
    for (int y = 0; y < width; ++y) {
        std::uint8_t* row = stored.mutablePixels() + static_cast<std::size_t>(y) * stored.bytesPerRow();
        // Turned clockwise, stored pixel (x, y) shows at (width - 1 - y, x).
        for (int x = 0; x < height; ++x)
            std::memcpy(
                row + 4 * x,
                upright->data + static_cast<std::size_t>(x) * upright->bytesPerRow + 4 * (width - 1 - y), 4);
    }
    return *platform::JpegCodec::encode(platform::Image(std::move(stored), 1, platform::Image::Right), 0.9);
}

TEST(CornerFinderV2JpegTest, findsTheFilesPageAsItsDecodedPictureShowsIt) {
    CameraFrame frame({ 1280, 960, FramePage::Receipt, FrameGround::WoodGrain, 112, false });
    auto decoded = CornerFinderV2::newWithImage(frame.record());
    auto expected = decoded->computeCorners();
    std::shared_ptr<CornerFinderV2> finder;

    auto outline = CornerFinderV2::cornersOfJpeg(frame.jpeg().data(), frame.jpeg().size(), &finder);

    ASSERT_NE(outline, nullptr);
    for (const auto& [found, wanted] : { std::pair{ outline->tlCorner(), expected->tlCorner() },
                                         { outline->trCorner(), expected->trCorner() },
                                         { outline->blCorner(), expected->blCorner() },
                                         { outline->brCorner(), expected->brCorner() } }) {
        EXPECT_EQ(found->x(), wanted->x());
        EXPECT_EQ(found->y(), wanted->y());
    }
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->topValue(), decoded->topValue());
    EXPECT_EQ(finder->bottomValue(), decoded->bottomValue());
    EXPECT_EQ(finder->overLimits(), decoded->overLimits());
}

TEST(CornerFinderV2JpegTest, namesTheCornersOfATurnedFileInTheUprightPicture) {
    CameraFrame frame({ 1280, 960, FramePage::Document, FrameGround::WoodGrain, 14, false });
    const platform::Data turned = storedTurned(frame);

    auto outline = CornerFinderV2::cornersOfJpeg(turned.data(), turned.size());

    ASSERT_NE(outline, nullptr);
    // Half a percent of the picture's width, as for the frame's own record.
    for (const auto& corner : frame.corners()) {
        double nearest = 1e9;
        for (const auto& found :
             { outline->tlCorner(), outline->trCorner(), outline->blCorner(), outline->brCorner() })
            nearest = std::min(nearest, std::hypot(found->x() + 0.5 - corner.x, found->y() + 0.5 - corner.y));
        EXPECT_LE(nearest, 0.005 * 1280) << "corner at " << corner.x << "," << corner.y;
    }
}

TEST(CornerFinderV2JpegTest, answersNothingForBytesThatAreNoPicture) {
    const std::uint8_t junk[] = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F' };

    EXPECT_EQ(CornerFinderV2::cornersOfJpeg(junk, sizeof junk), nullptr);
    EXPECT_EQ(CornerFinderV2::cornersOfJpeg(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace folivan
