/*
 * Exercises the sources of camera frames: a folder of photos, a drawn scene and a V4L2 device,
 * along with the widening of BGR24 rows to BGRA. Most tests ask a source for frames directly; the
 * others write settings into the sandbox and then let CaptureDevice choose the source from them,
 * so the settings must be written first. Frames arrive as BGRA pixel buffers that are read under
 * their lock. The photo and scene sources move on with each frame asked for, so the number and
 * order of the calls decide which picture is examined.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/PhotoFolderSource.h"
#include "platform/media/PixelWidening.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/media/V4L2FrameSource.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class CameraSourceTest : public folivan::testing::TestSandbox {
protected:
    // Writes the whole configuration anew, so settings from an earlier call in the same test do
    // not carry over.
    static void configure(Dictionary settings) {
        ASSERT_TRUE(PropertyList::write(Value(std::move(settings)), Sandbox::configurationPath()));
    }

    // A one-colour photo of that size as a JPEG file in the folder.
    static void writePhoto(const std::string& path, int width, int height, std::uint8_t red) {
        Bitmap bitmap = Bitmap::allocate(width, height, true);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = bitmap.mutablePixels() + y * bitmap.bytesPerRow() + 4 * x;
                // The top quarter is white, so the turn of a portrait photo shows.
                const bool top = y < height / 4;
                // Outside the white quarter green and blue are 0. Green therefore tells white from
                // the photo's colour, and red tells the photos apart.
                pixel[0] = top ? 255 : red;
                pixel[1] = top ? 255 : 0;
                pixel[2] = top ? 255 : 0;
                pixel[3] = 255;
            }
        }
        auto jpeg = JpegCodec::encode(Image(bitmap), 0.95);
        ASSERT_TRUE(jpeg);
        ASSERT_TRUE(writeFileAtomically(path, *jpeg));
    }

    // The bytes are copied out while the buffer is locked, as its address is only good until the
    // unlock. Rows are stepped by the buffer's own row length.
    static std::array<std::uint8_t, 4> pixel(PixelBuffer& buffer, int x, int y) {
        buffer.lockBaseAddress();
        const std::uint8_t* p = buffer.baseAddress() + y * buffer.bytesPerRow() + 4 * x;
        std::array<std::uint8_t, 4> bytes{ p[0], p[1], p[2], p[3] };
        buffer.unlockBaseAddress();
        return bytes;
    }
};

TEST_F(CameraSourceTest, PhotoFolderLoopsInNameOrderAndTurnsPortraitPhotosToLandscape) {
    const std::string folder = m_root + "/photos";
    ASSERT_TRUE(makeDirectories(folder));
    // In name order: a landscape photo with strong red, then a portrait one with almost none. The
    // text file must not count as a photo.
    writePhoto(folder + "/a.jpg", 200, 150, 250);
    writePhoto(folder + "/b.jpg", 150, 200, 20);
    std::ofstream(folder + "/notes.txt") << "not a picture";
    auto source = PhotoFolderSource::open(folder, false);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->photoCount(), 2u);

    std::vector<int> reds;
    for (int i = 0; i < 4; ++i) {
        auto frame = source->frame(480, 360);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), 480);
        EXPECT_EQ(frame->pixelFormatType(), PixelBuffer::kFormatBGRA);
        // At (240, 300) the sample misses the white part of both photos, which is the top 90 rows
        // of the first and the left 120 columns of the turned second.
        reds.push_back(pixel(*frame, 240, 300)[2]);  // BGRA: red is the third byte
    }
    EXPECT_GT(reds[0], 200);
    EXPECT_LT(reds[1], 60);
    EXPECT_GT(reds[2], 200);
    EXPECT_LT(reds[3], 60);

    // The portrait photo's white top lies along the frame's left edge, not its top.
    auto frame = source->frame(480, 360);
    // Four frames have been taken, so the fifth is a.jpg again and this sixth one is the portrait
    // b.jpg.
    frame = source->frame(480, 360);
    // The white quarter, 50 of 200 pixels, becomes 120 of the 480 columns. Column 20 lies within
    // it; (300, 20) would be white only if the photo had not been turned.
    EXPECT_GT(pixel(*frame, 20, 180)[1], 200);
    EXPECT_LT(pixel(*frame, 300, 20)[1], 60);
    StillCapture still = source->still();
    ASSERT_TRUE(still.picture);
    // Both photos measure 200 x 150 once they lie in landscape, so the size holds for either, and
    // the still is not scaled to the frame size.
    EXPECT_EQ(still.picture->size().width, 200);
    EXPECT_EQ(still.picture->size().height, 150);
}

TEST_F(CameraSourceTest, AFolderWithoutPicturesIsNoCamera) {
    EXPECT_FALSE(PhotoFolderSource::open(m_root));
    EXPECT_FALSE(PhotoFolderSource::open(m_root + "/missing"));
}

TEST_F(CameraSourceTest, PaddedBGR24RowsWidenToOpaqueBGRA) {
    const int width = 3, height = 2;
    // Source rows are 14 bytes and target rows 20, so both differ from the packed lengths of 9 and
    // 12, and a loop that ignored either row length would drift from the second row on.
    const std::size_t sourceRow = 3 * width + 5, targetRow = 4 * width + 8;
    std::vector<std::uint8_t> source(sourceRow * height, 0xEE), target(targetRow * height, 0x11);
    for (int y = 0; y < height; ++y) {
        // The values reach 18 at most, so the source padding of 0xEE cannot pass for a pixel.
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                source[y * sourceRow + 3 * x + c] = static_cast<std::uint8_t>(10 * y + 3 * x + c);
        }
    }
    widenBGR24ToBGRA(source.data(), sourceRow, target.data(), targetRow, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(target[y * targetRow + 4 * x + c], 10 * y + 3 * x + c);
            EXPECT_EQ(target[y * targetRow + 4 * x + 3], 255);
        }
        // The padding of the target is left alone.
        EXPECT_EQ(target[y * targetRow + 4 * width], 0x11);
    }
}

TEST_F(CameraSourceTest, TheConfiguredSourceChoosesTheDevice) {
    configure({ { "camera_source", Value("none") } });
    EXPECT_FALSE(CaptureDevice::defaultDevice());
    configure({ { "camera_source", Value("scene") } });
    auto scene = CaptureDevice::defaultDevice();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->source().name(), "scene");
    EXPECT_TRUE(scene->hasFlash());
    // The folder is never made. A chosen source that cannot open gives no device; no other source
    // steps in.
    configure({ { "camera_source", Value("photos") }, { "camera_photos", Value(m_root + "/empty") } });
    EXPECT_FALSE(CaptureDevice::defaultDevice());
}

TEST_F(CameraSourceTest, WithoutVideoDevicesThereIsNoCameraAndWithOneItGivesFramesAndAStill) {
    const std::string path = V4L2FrameSource::firstDevicePath();
    // What can be tested depends on the machine. Without a video device both the explicit setting
    // and empty settings must give no camera; with one, real frames are read.
    if (path.empty()) {
        configure({ { "camera_source", Value("camera") } });
        EXPECT_FALSE(CaptureDevice::defaultDevice());
        configure({});
        EXPECT_FALSE(CaptureDevice::defaultDevice());
        return;
    }
    auto camera = V4L2FrameSource::open(path);
    ASSERT_TRUE(camera);
    for (int i = 0; i < 10; ++i) {
        auto frame = camera->frame(640, 480);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixelFormatType(), PixelBuffer::kFormatBGRA);
    }
    EXPECT_TRUE(camera->still().picture);
}

TEST_F(CameraSourceTest, SceneFramesMoveAndKnowWhereThePageIs) {
    SceneFrameSource source(false);
    auto first = source.frame(480, 360);
    // lastCorners() describes the latest frame, so the corners are copied before more frames are
    // drawn.
    const SceneCorners firstCorners = source.lastCorners();
    for (int i = 0; i < 30; ++i) source.frame(480, 360);
    const SceneCorners laterCorners = source.lastCorners();
    ASSERT_TRUE(first);
    EXPECT_NE(firstCorners[0].x, laterCorners[0].x);
    // Paper inside the page, darker ground outside it.
    // In the page's blank margin: 5% of the way from its top-left to its bottom-right corner.
    const ScenePoint margin{ 0.95 * firstCorners[0].x + 0.05 * firstCorners[3].x,
                             0.95 * firstCorners[0].y + 0.05 * firstCorners[3].y };
    // Uses the corners that belong to the first frame, whose buffer must still hold its own
    // picture after thirty more.
    EXPECT_GT(pixel(*first, static_cast<int>(margin.x), static_cast<int>(margin.y))[1], 180);
    EXPECT_LT(pixel(*first, 3, 3)[1], 120);
    StillCapture still = source.still();
    ASSERT_TRUE(still.picture);
    // The still has its own size, 1280 wide, although the frames were asked for at 480.
    EXPECT_EQ(still.picture->bitmap().width(), 1280);
    EXPECT_TRUE(still.exif && still.exif->isDictionary());
}

}  // namespace
}  // namespace platform
