// Images drawn upright (and turned) into records: every orientation as its EXIF meaning says, the
// quarter turns, rectangles and grey records.
#include <gtest/gtest.h>

#include "imaging/kes_image_convert.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/imaging/FilterTestSupport.h"
#include "tests/platform/graphics/OrientationTable.h"

namespace folivan::testing {
namespace {

// Pixel (x, y) tells its own position.
platform::Bitmap positionBitmap(int width, int height) {
    // The low bytes of x and y go into the first two channels, and their higher bits share the
    // third, x in the low four bits and y in the high four. Pixel (639, 300) becomes 127, 44, 18.
    // Positions below 4096 stay distinct.
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.mutablePixels() + bitmap.bytesPerRow() * y + 4 * x;
            p[0] = x & 0xff, p[1] = y & 0xff, p[2] = static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4),
            p[3] = 255;
        }
    }
    return bitmap;
}

// Undoes the packing of positionBitmap: 127, 44, 18 gives 127 + 2 * 256 = 639 and 44 + 1 * 256 =
// 300. Blended pixels would decode to wrong positions, so the tests using this need pixels moved
// unchanged.
Position storedPositionAt(const kes_image_struct* record, int x, int y) {
    const std::uint8_t* p = pixelAt(record, x, y);
    return { p[0] | (p[2] & 0x0f) << 8, p[1] | (p[2] >> 4) << 8 };
}

TEST(ImageConversion, EveryOrientationIsDrawnUpright) {
    // Unequal sides, so that a missing swap of width and height shows in the record's size.
    const int w = 7, h = 4;
    for (int code = 0; code < 8; ++code) {
        auto orientation = static_cast<platform::Image::Orientation>(code);
        platform::Image image(positionBitmap(w, h), 1, orientation);
        Record record(kes_image_from_uiimage(image));
        // These four orientations include a quarter turn, so the upright picture is 4 wide and 7
        // high.
        bool swapped = code == 2 || code == 3 || code == 6 || code == 7;
        ASSERT_EQ(record->width, swapped ? h : w) << code;
        ASSERT_EQ(record->height, swapped ? w : h) << code;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // Walks the stored pixels and asks where each should appear, which compares all 28
                // pixels whatever the shape of the upright picture.
                Position shown = shownPosition(orientation, c, r, w, h);
                ASSERT_EQ(storedPositionAt(record.get(), shown.x, shown.y), (Position{ c, r }))
                    << "orientation " << code;
            }
        }
    }
}

TEST(ImageConversion, QuarterTurnPutsTheRightColumnOnTop) {
    platform::Image image(positionBitmap(640, 480));
    Record record(kes_image_from_uiimage_rect(image, platform::Rect(0, 0, 640, 480), 1));
    ASSERT_EQ(record->width, 480);
    ASSERT_EQ(record->height, 640);
    // Going right along the new top row means going down the stored right column: x = 479 holds
    // (639, 479). One turn is therefore counter-clockwise, and the stored top left ends at the
    // bottom left.
    for (int x = 0; x < 480; ++x) ASSERT_EQ(storedPositionAt(record.get(), x, 0), (Position{ 639, x }));
    EXPECT_EQ(storedPositionAt(record.get(), 0, 639), (Position{ 0, 0 }));
}

TEST(ImageConversion, TurnsOfARectangle) {
    platform::Image image(positionBitmap(20, 10));
    // Covers columns 3 to 7 and rows 2 to 5, which is where the corner positions in the cases come
    // from.
    const platform::Rect rect(3, 2, 5, 4);
    struct Case {
        int turns, width, height;
        Position topLeft, topRight;
    };
    // Turns of 1 and 3 swap the size to 4 x 5. Counts outside 0 to 3 are not reduced modulo four:
    // 5 would then act as 1, but both 5 and -1 are expected to leave the rectangle unturned.
    const Case cases[] = { { 0, 5, 4, { 3, 2 }, { 7, 2 } }, { 1, 4, 5, { 7, 2 }, { 7, 5 } },
                           { 2, 5, 4, { 7, 5 }, { 3, 5 } }, { 3, 4, 5, { 3, 5 }, { 3, 2 } },
                           { 5, 5, 4, { 3, 2 }, { 7, 2 } }, { -1, 5, 4, { 3, 2 }, { 7, 2 } } };
    for (const Case& c : cases) {
        Record record(kes_image_from_uiimage_rect(image, rect, c.turns));
        ASSERT_EQ(record->width, c.width) << c.turns;
        ASSERT_EQ(record->height, c.height) << c.turns;
        // The two ends of the top row together fix the turn and rule out a mirrored result, which
        // one corner alone could not.
        EXPECT_EQ(storedPositionAt(record.get(), 0, 0), c.topLeft) << c.turns;
        EXPECT_EQ(storedPositionAt(record.get(), c.width - 1, 0), c.topRight) << c.turns;
    }
}

TEST(ImageConversion, ScaledImageIsMeasuredInPoints) {
    // 8 x 6 pixels at scale 2 are 4 x 3 points, and the quarter turn makes that 3 x 4. The record
    // takes the size in points, so it holds fewer pixels than the bitmap.
    platform::Image image(positionBitmap(8, 6), 2, platform::Image::Right);
    EXPECT_EQ(image.size(), (platform::Size{ 3, 4 }));
    Record record(kes_image_from_uiimage(image));
    EXPECT_EQ(record->width, 3);
    EXPECT_EQ(record->height, 4);
}

TEST(ImageConversion, GreyRecordHoldsTheLuminance) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(3, 1, true);
    // Pure red, pure green and a neutral grey. Green weighs about twice as much as red, while the
    // grey keeps its value of 90, so the weights add up to one.
    const std::uint8_t colours[] = { 255, 0, 0, 255, 0, 255, 0, 255, 90, 90, 90, 255 };
    std::copy(std::begin(colours), std::end(colours), bitmap.mutablePixels());
    Record gray(kes_gray_image_from_uiimage_rect(platform::Image(bitmap), platform::Rect(0, 0, 3, 1), 0));
    EXPECT_EQ(gray->pixelFormat, KES_PIXEL_GRAY);
    EXPECT_EQ(std::vector<int>(gray->data, gray->data + 3), (std::vector<int>{ 77, 149, 90 }));
}

TEST(ImageConversion, RecordRoundTripsThroughAnImage) {
    Record original = makePicture(13, 9, Picture::Noise, 3);
    // The record read back is opaque, so the random alpha bytes of makePicture must be 255
    // beforehand for the byte comparison to hold. Indexing by 4 * i works because RGBA rows of
    // this width carry no padding.
    for (int i = 0; i < 13 * 9; ++i) original->data[4 * i + 3] = 255;
    auto image = kes_image_to_uiimage(original.get());
    Record back(kes_image_from_uiimage(*image));
    EXPECT_EQ(pixelBytes(back.get()), pixelBytes(original.get()));
}

// A whole upright picture is copied rather than drawn; an opaque one comes out opaque whatever its alpha
// bytes hold, and the same as the drawing of a part of it gives.
TEST(ImageConversion, WholeUprightPictureIsItsOwnPixelsOpaque) {
    const int w = 13, h = 9;
    // The alpha bytes stay random here, since the result has to be opaque regardless. The record
    // is declared before the image wrapped around its data and so outlives it.
    Record original = makePicture(w, h, Picture::Noise, 3);
    platform::Image image(platform::Bitmap::wrap(w, h, original->bytesPerRow, original->data, true, {}));
    Record whole(kes_image_from_uiimage(image));
    // Leaving out column 0 makes this a part of the picture and so takes the drawing route. Column
    // x of the whole is column x - 1 here.
    Record part(kes_image_from_uiimage_rect(image, platform::Rect(1, 0, w - 1, h), 0));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(part, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t *in = pixelAt(original.get(), x, y), *out = pixelAt(whole.get(), x, y);
            ASSERT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{ in[0], in[1], in[2], 255 }))
                << x << "," << y;
            if (x > 0) {
                const std::uint8_t* drawn = pixelAt(part.get(), x - 1, y);
                ASSERT_EQ(std::vector<int>(drawn, drawn + 4), std::vector<int>(out, out + 4))
                    << x << "," << y;
            }
        }
    }
}

TEST(ImageConversion, ContextsRefuseSizesThatDoNotFit) {
    // Four RGB pixels take 16 bytes a row, so 8 are too few, and a zero dimension is refused as
    // well. Four grey pixels do fit in 4 bytes.
    std::uint8_t memory[64] = {};
    EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_create_rgb_context(4, 4, 8, memory), nullptr); }),
              "Context not created!");
    EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_create_gray_context(0, 4, 4, memory), nullptr); }),
              "Context not created!");
    EXPECT_NE(kes_create_gray_context(4, 4, 4, memory), nullptr);
}

// A JPEG file's record is the decoded picture drawn upright, whatever its orientation, and the same
// whether the file decodes straight into the record (upright files) or through a drawing; the decoder's
// reductions give the reduced picture.
TEST(ImageConversion, JpegRecordIsTheDecodedPictureDrawnUpright) {
    // Neither side divides evenly by 2 or 8, so the reductions have to round up: a width of 37
    // becomes 19 and then 5.
    Record card = makePicture(37, 21, Picture::Gradient, 4);
    for (int i = 0; i < 37 * 21; ++i) card->data[4 * i + 3] = 255;
    for (int code = 0; code < 8; ++code) {
        auto orientation = static_cast<platform::Image::Orientation>(code);
        platform::Image stored(kes_image_create_cgimage(card.get()), 1, orientation);
        auto file = platform::JpegCodec::encode(stored, 0.9);
        ASSERT_TRUE(file);
        for (int reduction : { 1, 2, 8 }) {
            SCOPED_TRACE("orientation " + std::to_string(code) + " reduction " + std::to_string(reduction));
            auto decoded = platform::JpegCodec::decode(file->data(), file->size(), nullptr, reduction);
            ASSERT_NE(decoded, nullptr);
            EXPECT_EQ(decoded->bitmap().width(), (37 + reduction - 1) / reduction);
            // The expected record takes the long way, decoding to an image and then drawing it;
            // the other comes straight from the file bytes. Equality is exact, with no tolerance
            // for differing rounding.
            Record expected(kes_image_from_uiimage(*decoded));
            Record record(kes_image_from_jpeg(file->data(), file->size(), reduction));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->pixelFormat, KES_PIXEL_RGBA);
            EXPECT_EQ(pixelBytes(record.get()), pixelBytes(expected.get()));
        }
    }
    // Begins like a JPEG file, but the segment after the start marker declares 258 bytes and the
    // data ends almost at once. An empty input must give null too.
    const std::uint8_t junk[] = { 0xff, 0xd8, 0xff, 0xe0, 1, 2, 3 };
    EXPECT_EQ(kes_image_from_jpeg(junk, sizeof junk, 1), nullptr);
    EXPECT_EQ(kes_image_from_jpeg(nullptr, 0, 1), nullptr);
}

}  // namespace
}  // namespace folivan::testing
