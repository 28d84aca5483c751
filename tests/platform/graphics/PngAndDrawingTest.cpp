// PNG round trips with transparency, refusal of broken files, and images drawn scaled into a bitmap.
#include <gtest/gtest.h>

#include <random>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/PngCodec.h"

namespace folivan::testing {
namespace {

using platform::Bitmap;
using platform::Image;
using platform::PngCodec;

// Writes the pixels one after the other, so it counts on rows of exactly 4 * width bytes. The
// colour must be given as four bytes.
Bitmap solid(int width, int height, std::vector<std::uint8_t> rgba, bool opaque) {
    Bitmap bitmap = Bitmap::allocate(width, height, opaque);
    for (int i = 0; i < width * height; ++i)
        std::copy(rgba.begin(), rgba.end(), bitmap.mutablePixels() + 4 * i);
    return bitmap;
}

// The opaque flag has to survive along with the pixels. In the translucent sample no channel is
// above the alpha of 128, so it is also valid as premultiplied colour.
TEST(PngCodec, RoundTripKeepsOpaqueAndTranslucentPixels) {
    for (bool opaque : {true, false}) {
        Bitmap bitmap = solid(
            5, 3,
            opaque ? std::vector<std::uint8_t>{10, 200, 30, 255} : std::vector<std::uint8_t>{50, 20, 0, 128},
            opaque);
        auto file = PngCodec::encode(Image(bitmap));
        ASSERT_TRUE(file);
        auto back = PngCodec::decode(*file);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->bitmap().isOpaque(), opaque);
        // 60 bytes are the 5 x 3 pixels of four bytes each.
        EXPECT_EQ(std::vector<std::uint8_t>(back->bitmap().pixels(), back->bitmap().pixels() + 60),
                  std::vector<std::uint8_t>(bitmap.pixels(), bitmap.pixels() + 60));
    }
}

TEST(PngCodec, BrokenFilesAreErrors) {
    auto file = *PngCodec::encode(Image(solid(40, 40, {1, 2, 3, 255}, true)));
    std::string error;
    // Half a file still has a valid header, so the error must come from the missing picture data.
    EXPECT_EQ(PngCodec::decode(platform::Data(file.begin(), file.begin() + file.size() / 2), &error),
              nullptr);
    EXPECT_FALSE(error.empty());
    platform::Data huge = file;
    // Offsets 16 and 20 are the high bytes of the two sizes. A width of 40 becomes 0x7F000028,
    // over two thousand million.
    huge[16] = 0x7f, huge[20] = 0x7f;  // IHDR width and height
    EXPECT_EQ(PngCodec::decode(huge), nullptr);
    std::mt19937 random(3);
    platform::Data noise(2000);
    for (auto& b : noise) b = random() & 0xff;
    EXPECT_EQ(PngCodec::decode(noise), nullptr);
}

TEST(BitmapContext, DrawsAnImageScaledIntoARectangle) {
    Bitmap bitmap = Bitmap::allocate(2, 2, true);
    // Row by row: red and green above, blue and white below.
    const std::uint8_t quadrants[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::copy(std::begin(quadrants), std::end(quadrants), bitmap.mutablePixels());
    std::vector<std::uint8_t> pixels(4 * 10 * 10, 0);
    {
        // The block ends the context's life before the pixels it draws into are examined.
        auto context =
            platform::BitmapContext::create(10, 10, 40, pixels.data(), platform::BitmapContext::Format::RGBA);
        // Each source pixel grows to 4 x 4, so the picture covers columns and rows 1 to 8 and
        // leaves a border one pixel wide.
        context->drawImage(Image(bitmap), platform::Rect(1, 1, 8, 8));
    }
    auto at = [&](int x, int y) {
        return std::vector<int>(&pixels[4 * (y * 10 + x)], &pixels[4 * (y * 10 + x)] + 4);
    };
    // The samples are the outermost pixels of the picture, farthest from where two colours meet,
    // so smoothing between them does not matter. The corners of the border must still be 0.
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(at(1, 1), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(8, 1), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(1, 8), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(at(8, 8), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(at(9, 9), (std::vector<int>{0, 0, 0, 0}));
}

TEST(BitmapContext, TranslucentImageBlendsOverWhatIsThere) {
    std::vector<std::uint8_t> grey(4 * 4, 200);
    {
        auto context =
            platform::BitmapContext::create(4, 4, 4, grey.data(), platform::BitmapContext::Format::Gray);
        context->drawImage(Image(solid(1, 1, {0, 0, 0, 128}, false)), platform::Rect(0, 0, 4, 4));
    }
    // Black at alpha 128 leaves 200 * (1 - 128 / 255), about 99.6. Index 5 is column 1 of row 1,
    // as the rows are four bytes long.
    EXPECT_NEAR(grey[5], 100, 1);
}

}  // namespace
}  // namespace folivan::testing
