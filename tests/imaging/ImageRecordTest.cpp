// The image record's lifetime, camera-frame wrapping and its conversions to and from images.
#include <gtest/gtest.h>

#include "imaging/kes_image.h"
#include "imaging/kes_image_convert.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/SampleBuffer.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan::testing {
namespace {

TEST(ImageRecord, CreationSizes) {
    // Grey rows are padded, 5 bytes to 8, giving 16 for two rows. RGBA rows of 5 pixels are
    // exactly 20 bytes, giving 60 for three.
    Record gray(kes_image_create_gray(5, 2));
    EXPECT_EQ(gray->bytesPerRow, 8u);
    EXPECT_EQ(gray->dataSize, 16u);
    EXPECT_EQ(gray->pixelFormat, KES_PIXEL_GRAY);
    Record rgba(kes_image_create_rgba(5, 3));
    EXPECT_EQ(rgba->bytesPerRow, 20u);
    EXPECT_EQ(rgba->dataSize, 60u);
    EXPECT_EQ(rgba->retainCount, 1);
    EXPECT_EQ(rgba->ownsData, 1);
    EXPECT_EQ(rgba->pixelBuffer, nullptr);
    // The format code is the four ASCII letters RGBA packed into one integer, R in the highest
    // byte.
    EXPECT_EQ(rgba->pixelFormat, 0x52474241u);
}

TEST(ImageRecord, AClearedRecordIsAnRgbaRecordOfZeros) {
    Record cleared(kes_image_create_rgba_cleared(7, 3));
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->bytesPerRow, 28u);
    EXPECT_EQ(cleared->pixelFormat, KES_PIXEL_RGBA);
    // 7 pixels of 4 bytes over 3 rows make the 84 zeros.
    EXPECT_EQ(pixelBytes(cleared.get()), std::vector<std::uint8_t>(84, 0));
    EXPECT_EQ(kes_image_create_rgba_cleared(0, 3), nullptr);
}

TEST(ImageRecord, RefusesSizesThatCannotBeAPicture) {
    // Besides zero, negative and overlong sides, 12000 x 9000 has sides below the refused 16385
    // but is too large as a whole. 65536 x 65536 is 2 to the power of 32 pixels, a product that
    // would wrap to 0 in 32 bits.
    const int sizes[][2] = { { 0, 10 },    { 10, 0 },       { -5, 10 },      { 16385, 2 },
                             { 2, 16385 }, { 12000, 9000 }, { 65536, 65536 } };
    for (const auto& size : sizes) {
        EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_image_create_rgba(size[0], size[1]), nullptr); }),
                  "Error allocating memory for image\n");
        EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_image_create_gray(size[0], size[1]), nullptr); }),
                  "Error allocating memory for image\n");
    }
}

// Maps small and large (the large ones had from the system) hold every value written; a count no memory
// could hold gives none, and releasing none is harmless.
TEST(ImageRecord, MapsHoldTheirValuesAndRefuseImpossibleCounts) {
    for (std::size_t count : { std::size_t{ 1 }, std::size_t{ 1000 }, std::size_t{ 3 } << 20 }) {
        std::int32_t* map = kes_map_create(count);
        ASSERT_NE(map, nullptr) << count;
        // For the largest map the products exceed 32 bits. The cast cuts them down the same way
        // here and in the check, so the comparison stays valid.
        for (std::size_t i = 0; i < count; ++i) map[i] = static_cast<std::int32_t>(i * 7919);
        // Mismatches are counted and asserted once per map, instead of running an assertion for
        // each of some three million values.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) wrong += map[i] != static_cast<std::int32_t>(i * 7919);
        EXPECT_EQ(wrong, 0u) << count;
        kes_map_release(map);
    }
    // At four bytes a value, the size in bytes for this count no longer fits in size_t.
    EXPECT_EQ(kes_map_create(SIZE_MAX / 2), nullptr);
    kes_map_release(nullptr);
}

TEST(ImageRecord, RetainReleaseAndDelete) {
    // A raw pointer, because kes_image_delete frees the record whatever its count, and the release
    // done by Record would then touch freed memory. The count runs 1, 2, 1 and, after two more
    // retains, 3.
    kes_image_struct* image = kes_image_create_rgba(4, 4);
    kes_image_retain(image);
    kes_image_release(image);
    EXPECT_EQ(image->retainCount, 1);
    kes_image_retain(image);
    kes_image_retain(image);
    char expected[80];
    // The message contains the address, so it is composed while the record still exists.
    std::snprintf(expected, sizeof expected, "deleted image %p with retain count 3 > 1\n",
                  static_cast<void*>(image));
    EXPECT_EQ(standardErrorOf([&] { kes_image_delete(image); }), expected);
    kes_image_retain(nullptr);
    kes_image_release(nullptr);
    kes_image_delete(nullptr);
}

TEST(ImageRecord, WrapsCameraFramesBorrowedOrCopied) {
    // Six pixels take 24 bytes, so the 32-byte rows carry 8 bytes of padding and three rows make
    // 96.
    auto buffer = platform::PixelBuffer::create(6, 3, 32, platform::PixelBuffer::kFormatBGRA);
    buffer->lockBaseAddress();
    for (std::size_t i = 0; i < buffer->dataSize(); ++i)
        buffer->baseAddress()[i] = static_cast<std::uint8_t>(i);
    buffer->unlockBaseAddress();
    platform::SampleBuffer sample(buffer, 0.5);

    // The last argument chooses between borrowing the frame's memory (0) and copying it (1). A
    // borrowed record refers to its pixel buffer; a copy has none.
    Record borrowed(kes_image_from_sample_buffer(sample, 0));
    EXPECT_EQ(borrowed->ownsData, 0);
    EXPECT_EQ(kes_image_pixel_buffer(borrowed.get()), buffer.get());
    EXPECT_EQ(borrowed->bytesPerRow, 32u);
    EXPECT_EQ(borrowed->dataSize, 96u);
    EXPECT_EQ(borrowed->pixelFormat, KES_PIXEL_BGRA);
    EXPECT_FALSE(buffer->isLocked());

    Record copied(kes_image_from_pixel_buffer(buffer.get(), 1));
    EXPECT_EQ(copied->ownsData, 1);
    EXPECT_EQ(kes_image_pixel_buffer(copied.get()), nullptr);
    EXPECT_NE(copied->data, borrowed->data);
    // Compares all 96 bytes, so the copy must keep the frame's row length and padding too.
    EXPECT_EQ(pixelBytes(copied.get()), pixelBytes(borrowed.get()));
}

TEST(ImageRecord, CopyOfAShortFrameTakesOnlyWhatTheFrameHas) {
    // Three rows of 16 bytes call for 48, but the buffer is made with 40. Copying the full size
    // would read past its end, so the last 8 bytes of the record are expected to be zero.
    auto buffer = platform::PixelBuffer::create(4, 3, 16, platform::PixelBuffer::kFormatBGRA, 40);
    buffer->lockBaseAddress();
    std::fill(buffer->baseAddress(), buffer->baseAddress() + 40, 9);
    buffer->unlockBaseAddress();
    Record copied(kes_image_from_pixel_buffer(buffer.get(), 1));
    EXPECT_EQ(copied->dataSize, 48u);
    std::vector<std::uint8_t> expected(40, 9);
    expected.resize(48, 0);
    EXPECT_EQ(pixelBytes(copied.get()), expected);
}

// The image shares the record's pixels and holds a reference until it goes.
TEST(ImageRecord, ImageKeepsTheRecordAlive) {
    kes_image_struct* image = kes_image_create_rgba(2, 1);
    std::uint8_t bytes[] = { 1, 2, 3, 0, 4, 5, 6, 0 };
    std::copy(std::begin(bytes), std::end(bytes), image->data);
    kes_image_retain(image);  // ours, to watch the count
    auto picture = kes_image_to_uiimage(image);
    // One reference is the maker's, one is ours and one belongs to the picture. Releasing the
    // maker's leaves 2, dropping the picture leaves 1, and the last release frees the record.
    EXPECT_EQ(image->retainCount, 3);
    kes_image_release(image);  // the maker's
    // Equal addresses prove that the pixels are shared, not copied. The picture counts as opaque
    // although the alpha bytes are 0.
    EXPECT_EQ(picture->bitmap().pixels(), image->data);
    EXPECT_TRUE(picture->bitmap().isOpaque());
    EXPECT_EQ(picture->size(), (platform::Size{ 2, 1 }));
    picture.reset();
    EXPECT_EQ(image->retainCount, 1);
    kes_image_release(image);
}

TEST(ImageRecord, CameraAndGreyRecordsBecomeRgbImages) {
    Record bgra(kes_image_create_rgba(1, 1));
    // BGRA and RGBA both take four bytes a pixel, so relabelling the record is enough to make a
    // camera-style one.
    bgra->pixelFormat = KES_PIXEL_BGRA;
    bgra->data[0] = 10, bgra->data[1] = 20, bgra->data[2] = 30;
    platform::Bitmap fromCamera = kes_image_create_cgimage(bgra.get());
    // Bytes 10, 20, 30 are blue, green and red, so they come out reversed, with alpha 255 though
    // the record's alpha was not set.
    EXPECT_EQ(std::vector<int>(fromCamera.pixels(), fromCamera.pixels() + 4),
              (std::vector<int>{ 30, 20, 10, 255 }));
    // Reordering the channels needs new pixels, so unlike the shared RGBA case the bitmap holds no
    // reference to the record.
    EXPECT_EQ(bgra->retainCount, 1);

    Record gray(kes_image_create_gray(1, 1));
    gray->data[0] = 77;
    platform::Bitmap fromGray = kes_image_create_cgimage(gray.get());
    EXPECT_EQ(std::vector<int>(fromGray.pixels(), fromGray.pixels() + 4),
              (std::vector<int>{ 77, 77, 77, 255 }));
}

}  // namespace
}  // namespace folivan::testing
