// JPEG decoding and encoding: orientations shown upright as their EXIF tags mean, grey and CMYK files,
// and broken or hostile files refused without a crash.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <random>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "tests/platform/graphics/CompressedJpeg.h"
#include "tests/platform/graphics/OrientationTable.h"
#include "tests/support/MeasuredChild.h"

namespace folivan::testing {
namespace {

using platform::Bitmap;
using platform::Image;
using platform::JpegCodec;

// Sixteen pixels is a whole number of 8 x 8 JPEG blocks even where chroma is halved in both
// directions, so colour edges of the card fall between blocks and the flat colours survive
// compression closely.
constexpr int kBlock = 16;
// The upright test card: 3 x 2 blocks of distinct colours.
const std::uint8_t kCard[2][3][3] = { { { 230, 30, 30 }, { 30, 200, 40 }, { 40, 40, 220 } },
                                      { { 240, 240, 240 }, { 20, 20, 20 }, { 220, 200, 30 } } };

// The stored pixels that show the card when read with the orientation.
Bitmap storedCard(Image::Orientation orientation) {
    // The card is shown 48 x 32. An orientation that turns by a quarter has to store it 32 x 48,
    // so the stored width and height are exchanged for those.
    const int w = 3 * kBlock, h = 2 * kBlock;
    bool swapped = Image::swapsWidthAndHeight(orientation);
    const int sw = swapped ? h : w, sh = swapped ? w : h;
    Bitmap bitmap = Bitmap::allocate(sw, sh, true);
    for (int r = 0; r < sh; ++r) {
        for (int c = 0; c < sw; ++c) {
            // Each stored pixel looks up where it will be shown and takes the card's colour from
            // there, so the turn is never computed by the code under test. For Left, stored 32
            // wide, the pixel at column 0, row 0 is shown at (0, 31), which is card cell [1][0],
            // the light grey one.
            Position shown = shownPosition(orientation, c, r, sw, sh);
            const std::uint8_t* colour = kCard[shown.y / kBlock][shown.x / kBlock];
            std::uint8_t* p = bitmap.mutablePixels() + r * bitmap.bytesPerRow() + 4 * c;
            p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 255;
        }
    }
    return bitmap;
}

// Draws the image at its shown size into a tightly packed RGBA buffer. The orientation is left to
// drawImage(), so the result can be compared with the card itself whatever way the pixels are
// stored.
std::vector<std::uint8_t> drawnUpright(const Image& image) {
    const int w = static_cast<int>(image.size().width), h = static_cast<int>(image.size().height);
    std::vector<std::uint8_t> pixels(4 * w * h);
    auto context =
        platform::BitmapContext::create(w, h, 4 * w, pixels.data(), platform::BitmapContext::Format::RGBA);
    context->drawImage(image, platform::Rect(0, 0, w, h));
    // The context draws straight into the vector's memory, so it is released before the vector is
    // handed out.
    context.reset();
    return pixels;
}

// Reads the tag with libexif and not with the codec, so that a mistake shared by encode() and
// decode() cannot hide. The result is 0 when there is no EXIF block or no orientation entry; valid
// tags run from 1 to 8.
int exifOrientationTag(const platform::Data& file) {
    ExifData* exif = exif_data_new_from_data(file.data(), static_cast<unsigned>(file.size()));
    ExifEntry* entry = exif ? exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION) : nullptr;
    // The two bytes are stored in the byte order the EXIF block declares, so that order has to be
    // passed along. The entry belongs to the EXIF data and must be read before the data is
    // released.
    int value = entry ? exif_get_short(entry->data, exif_data_get_byte_order(exif)) : 0;
    if (exif) exif_data_unref(exif);
    return value;
}

// The seed is fixed, so the same size gives the same picture on every run. Noise makes
// neighbouring pixels differ, so a row or column that is off by one shows up in an exact
// comparison.
platform::Data noiseJpeg(int width, int height) {
    Bitmap bitmap = Bitmap::allocate(width, height, true);
    std::mt19937 random(5);
    for (std::size_t i = 0; i < bitmap.bytesPerRow() * height; ++i)
        bitmap.mutablePixels()[i] = random() & 0xff;
    return *JpegCodec::encode(Image(bitmap), 0.9);
}

TEST(JpegCodec, EveryExifOrientationDecodesUpright) {
    // Indexed by the numeric value of Image::Orientation, which does not follow the EXIF order:
    // the third value, for example, is written as tag 8.
    const int exifTags[8] = { 1, 3, 8, 6, 2, 4, 5, 7 };
    for (int code = 0; code < 8; ++code) {
        auto orientation = static_cast<Image::Orientation>(code);
        SCOPED_TRACE("orientation " + std::to_string(code));
        // The image carries stored pixels together with the orientation that makes them upright.
        // The encoder is expected to keep the pixels as they are and write the tag.
        auto file = JpegCodec::encode(Image(storedCard(orientation), 1, orientation), 1.0);
        ASSERT_TRUE(file);
        EXPECT_EQ(exifOrientationTag(*file), exifTags[code]);
        std::string error;
        auto image = JpegCodec::decode(*file, &error);
        ASSERT_NE(image, nullptr) << error;
        // Decoding keeps the orientation on the image instead of turning the pixels, while size()
        // already reports the shown size, 48 x 32 for all eight.
        EXPECT_EQ(image->imageOrientation(), orientation);
        ASSERT_EQ(image->size(), (platform::Size{ 3 * kBlock, 2 * kBlock }));
        std::vector<std::uint8_t> shown = drawnUpright(*image);
        for (int by = 0; by < 2; ++by) {
            for (int bx = 0; bx < 3; ++bx) {
                // The sample is the middle pixel of the block, away from its edges. Block (1, 0)
                // gives row 8 and column 24, so the offset is 4 * (8 * 48 + 24) = 1632.
                const std::uint8_t* p =
                    &shown[4 * ((by * kBlock + kBlock / 2) * 3 * kBlock + bx * kBlock + kBlock / 2)];
                // The file is lossy even at quality 1.0, so the colours may be off by a few steps.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c], kCard[by][bx][c], 6) << "block " << bx << "," << by;
            }
        }
    }
}

// Decoding into the caller's rows writes exactly the pixels decode() gives, at the reduced size the
// decoder makes, and never writes when the caller refuses or the reduction is not one the decoder has.
TEST(JpegCodec, DecodesIntoTheCallersRowsAtEveryReduction) {
    // Neither 45 nor 30 is a multiple of 8, so the reduced sizes have to be rounded and the last
    // blocks are only partly filled.
    const platform::Data file = noiseJpeg(45, 30);
    EXPECT_EQ(JpegCodec::pixelSize(file.data(), file.size()), (std::pair{ 45, 30 }));
    for (int reduction : { 1, 2, 4, 8 }) {
        SCOPED_TRACE("reduction " + std::to_string(reduction));
        auto image = JpegCodec::decode(file.data(), file.size(), nullptr, reduction);
        ASSERT_NE(image, nullptr);
        // Reduced sizes round up: 45 x 30 becomes 23 x 15 at 2, 12 x 8 at 4 and 6 x 4 at 8.
        const int w = (45 + reduction - 1) / reduction, h = (30 + reduction - 1) / reduction;
        ASSERT_EQ(image->bitmap().width(), w);
        ASSERT_EQ(image->bitmap().height(), h);
        // Rows longer than the picture, so that the row length is the caller's.
        const std::size_t stride = 4 * w + 12;
        // The buffer starts as all 7, so a byte written past the end of a picture row can be told
        // from an untouched one.
        std::vector<std::uint8_t> rows(stride * h, 7);
        bool asked = false;
        ASSERT_TRUE(JpegCodec::decodeInto(
            file.data(), file.size(),
            [&](int width, int height) {
                // The decoder reports the reduced size, not the size in the file, and the caller
                // can allocate to fit from that.
                asked = width == w && height == h;
                return JpegCodec::Rows{ rows.data(), stride };
            },
            reduction));
        EXPECT_TRUE(asked);
        for (int y = 0; y < h; ++y) {
            ASSERT_TRUE(std::equal(rows.begin() + y * stride, rows.begin() + y * stride + 4 * w,
                                   image->bitmap().row(y)))
                << "row " << y;
            // The first byte after the row's pixels must still hold its filling; a decoder that
            // wrote whole blocks or packed its rows would change it.
            EXPECT_EQ(rows[y * stride + 4 * w], 7);
        }
    }
    std::string error;
    // Rows without memory are the caller's way to refuse, and are reported as a failed allocation.
    auto refuse = [](int, int) { return JpegCodec::Rows{}; };
    EXPECT_FALSE(JpegCodec::decodeInto(file.data(), file.size(), refuse, 1, &error));
    EXPECT_EQ(error, "out of memory for JPEG image");
    // A row of 45 pixels needs 180 bytes and this one has 176. The buffer also holds just this one
    // row, so the refusal has to come before anything is written.
    std::vector<std::uint8_t> tooShort(4 * 44);
    auto shortRows = [&](int, int) { return JpegCodec::Rows{ tooShort.data(), tooShort.size() }; };
    EXPECT_FALSE(JpegCodec::decodeInto(file.data(), file.size(), shortRows, 1));
    // For input that must be turned down before the callback runs. The callback returns a value,
    // so it uses ADD_FAILURE, as the ASSERT macros return void.
    auto never = [](int, int) -> JpegCodec::Rows {
        ADD_FAILURE() << "rows asked for";
        return {};
    };
    EXPECT_FALSE(JpegCodec::decodeInto(file.data(), file.size(), never, 3, &error));
    EXPECT_EQ(error, "unsupported JPEG reduction");
    // Twenty bytes end before the frame header that holds the size, so there is no size to ask
    // rows for.
    const platform::Data truncated(file.begin(), file.begin() + 20);
    EXPECT_FALSE(JpegCodec::decodeInto(truncated.data(), truncated.size(), never, 1));
    EXPECT_FALSE(JpegCodec::pixelSize(truncated.data(), 3));
}

// A region decodes its pixels exactly as the whole picture does, wherever it lies (block edges or not,
// reduced or not), and leaves nothing unset: beyond the blocks around it everything is 0.
TEST(JpegCodec, ARegionDecodesAsTheWholePictureAndTheRestIsZero) {
    // 203 and 157 are not multiples of 16, so the right and bottom edges cut through blocks as
    // well.
    const platform::Data file = noiseJpeg(203, 157);
    struct Case {
        int reduction;
        JpegCodec::Region region;
    };
    // Regions are given in pixels of the reduced picture. In order they lie inside off the block
    // edges, cover everything, hang over the right and bottom, lie in a picture halved to 102 x
    // 79, start at negative coordinates, and miss the picture altogether.
    const Case cases[] = { { 1, { 37, 41, 90, 60 } }, { 1, { 0, 0, 203, 157 } },  { 1, { 150, 120, 80, 80 } },
                           { 2, { 9, 13, 40, 33 } },  { 1, { -20, -5, 30, 20 } }, { 1, { 300, 10, 5, 5 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region.x) + "," + std::to_string(c.region.y) + " reduction " +
                     std::to_string(c.reduction));
        auto whole = JpegCodec::decode(file.data(), file.size(), nullptr, c.reduction);
        ASSERT_NE(whole, nullptr);
        const int w = whole->bitmap().width(), h = whole->bitmap().height();
        std::vector<std::uint8_t> rows(std::size_t{ 4 } * w * h, 7);
        auto into = [&](int, int) { return JpegCodec::Rows{ rows.data(), std::size_t{ 4 } * w }; };
        ASSERT_TRUE(JpegCodec::decodeInto(file.data(), file.size(), into, c.reduction, nullptr, &c.region));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* got = &rows[std::size_t{ 4 } * (y * w + x)];
                // True for a pixel outside the region after the region has grown by the margin on
                // each side.
                auto beyond = [&](int margin) {
                    return x < c.region.x - margin || x >= c.region.x + c.region.width + margin ||
                           y < c.region.y - margin || y >= c.region.y + c.region.height + margin;
                };
                // Inside the region the match must be exact. Up to 32 pixels around it either
                // result is accepted, since whole blocks are decoded there. Farther out the
                // filling of 7 must have become 0; for the region at x = 300 that is the entire
                // picture, because 202 is below 300 - 32.
                if (!beyond(0)) {
                    ASSERT_TRUE(std::equal(got, got + 4, whole->bitmap().row(y) + 4 * x)) << x << "," << y;
                } else if (beyond(32)) {
                    ASSERT_EQ((std::vector<int>(got, got + 4)), (std::vector<int>{ 0, 0, 0, 0 }))
                        << x << "," << y;
                }
            }
        }
    }
    // Rows said to be cleared already are not written beyond the region and its blocks.
    std::vector<std::uint8_t> kept(std::size_t{ 4 } * 203 * 157, 7);
    // The third field tells the decoder that the rows are already cleared, so it may skip zeroing
    // them. They are really full of 7, which makes any such write visible.
    auto cleared = [&](int, int) { return JpegCodec::Rows{ kept.data(), std::size_t{ 4 } * 203, true }; };
    const JpegCodec::Region middle{ 80, 60, 40, 30 };
    ASSERT_TRUE(JpegCodec::decodeInto(file.data(), file.size(), cleared, 1, nullptr, &middle));
    // The first and last bytes lie far outside the region of columns 80 to 119 and rows 60 to 89.
    // The pixel checked after them, (100, 75), lies in its middle and must have been written.
    EXPECT_EQ(kept[0], 7);
    EXPECT_EQ(kept[kept.size() - 1], 7);
    EXPECT_NE(std::vector<std::uint8_t>(kept.begin() + 4 * (75 * 203 + 100),
                                        kept.begin() + 4 * (75 * 203 + 100) + 4),
              std::vector<std::uint8_t>(4, 7));
}

// A grey file has one channel, which has to be spread over red, green and blue with full alpha. A
// flat picture has no detail to lose, so the value is compared exactly.
TEST(JpegCodec, GreyAndCmykFilesDecodeToRgba) {
    auto grey =
        JpegCodec::decode(compressed(std::vector<std::uint8_t>(8 * 8, 100), 8, 8, TJPF_GRAY, TJSAMP_GRAY));
    ASSERT_NE(grey, nullptr);
    const std::uint8_t* g = grey->bitmap().pixels();
    EXPECT_EQ(std::vector<int>(g, g + 4), (std::vector<int>{ 100, 100, 100, 255 }));

    // Stored inverted, as Adobe writes CMYK: no cyan, full magenta and yellow, no black is red.
    std::vector<std::uint8_t> red;
    for (int i = 0; i < 8 * 8; ++i) red.insert(red.end(), {255, 0, 0, 255});
    // A progressive file is gathered over several scans before pixels come out, unlike a baseline
    // one, so both kinds are decoded.
    for (int flags : {0, TJFLAG_PROGRESSIVE}) {
        auto cmyk = JpegCodec::decode(compressed(red, 8, 8, TJPF_CMYK, TJSAMP_444, flags));
        ASSERT_NE(cmyk, nullptr);
        // Pixel 27 is column 3 of row 3 in the 8 x 8 picture.
        const std::uint8_t* p = cmyk->bitmap().pixels() + 4 * 27;
        EXPECT_NEAR(p[0], 255, 3);
        EXPECT_NEAR(p[1], 0, 3);
        EXPECT_NEAR(p[2], 0, 3);
        EXPECT_EQ(p[3], 255);
    }
}

// Smooth CMYK shading of the size, compressed as the subsampling and flags say.
platform::Data cmykJpeg(int width, int height, int subsampling, int flags) {
    std::vector<std::uint8_t> cmyk(std::size_t{4} * width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &cmyk[4 * (static_cast<std::size_t>(y) * width + x)];
            // The first three channels change slowly and wrap past 255: column 4096 gives 256,
            // stored as 0. The last channel stays between 192 and 255 and adds fine texture.
            p[0] = x >> 4, p[1] = y >> 4, p[2] = (x + y) >> 5, p[3] = 255 - ((x ^ y) & 63);
        }
    }
    return compressed(cmyk, width, height, TJPF_CMYK, subsampling, flags);
}

// Decoding needs the RGBA bitmap and, for a progressive file, every coefficient of the picture (1.25 times
// the bitmap for YCCK 4:2:0, twice for CMYK 4:4:4:4); a whole CMYK copy of the picture on top of that, or
// a decoder allowed three times the bitmap, shows in the child's peak.
TEST(JpegCodec, CmykDecodesWithinItsBitmapAndCoefficientsOrIsRefused) {
    // The last two fields say whether the file should decode and how far the child's memory may
    // grow, as a multiple of the RGBA bitmap.
    struct Case {
        const char* what;
        int width, height, subsampling, flags;
        bool decodes;
        double peakPerBitmap;
    } cases[] = {
        {"baseline CMYK", 4096, 3072, TJSAMP_444, 0, true, 1.25},
        {"progressive YCCK 4:2:0", 4096, 3072, TJSAMP_420, TJFLAG_PROGRESSIVE, true, 2.5},
        {"progressive CMYK 4:4:4:4 of 24 megapixels", 6000, 4000, TJSAMP_444, TJFLAG_PROGRESSIVE, false, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is made before the child runs, so the raw CMYK pixels needed for compressing
        // are no part of the work that is measured.
        platform::Data file = cmykJpeg(c.width, c.height, c.subsampling, c.flags);
        auto cost = runInChild([&] {
            std::string error;
            auto image = JpegCodec::decode(file, &error);
            if (image) return image->bitmap().width() == c.width ? 0 : 1;
            // Exit values: 0 decoded at the right width, 1 decoded at a wrong width, 2 refused for
            // memory, 3 failed with some other message.
            return error == "JPEG image needs too much memory to decode" ? 2 : 3;
        });
        ASSERT_TRUE(cost.finished);
        EXPECT_EQ(cost.result, c.decodes ? 0 : 2);
        double bitmapMB = 4.0 * c.width * c.height / (1 << 20);
        // The 16 MB is room for everything else. A 4096 x 3072 bitmap is 48 MB, so the limits are
        // 76 MB for baseline and 136 MB for progressive. The 24 megapixel bitmap would take about
        // 92 MB against a limit near 62 MB, so the refusal must come before the bitmap is filled.
        EXPECT_LT(cost.peakGrowthMB, c.peakPerBitmap * bitmapMB + 16) << "bitmap " << bitmapMB << " MB";
    }
}

TEST(JpegCodec, TruncatedFileIsAnError) {
    platform::Data file = noiseJpeg(64, 64);
    // Losing just the last 10 bytes counts as an error too. libjpeg by itself only warns about an
    // early end and fills in the rest, so the codec must not accept that as a picture.
    for (std::size_t keep : { file.size() / 2, file.size() - 10, std::size_t{ 200 }, std::size_t{ 2 } }) {
        std::string error;
        EXPECT_EQ(JpegCodec::decode(file.data(), keep, &error), nullptr) << keep;
        EXPECT_FALSE(error.empty());
    }
}

TEST(JpegCodec, AbsurdDeclaredSizeIsRefusedBeforeDecoding) {
    platform::Data file = noiseJpeg(16, 16);
    // Looks for the baseline frame header, marker FF C0, starting after the two-byte start marker.
    // Behind the marker come two bytes of length and one of precision, then the height at offset 5
    // and the width at offset 7.
    std::size_t sof = 2;
    while (sof + 9 < file.size() && !(file[sof] == 0xff && file[sof + 1] == 0xc0)) ++sof;
    ASSERT_LT(sof + 9, file.size());
    // The sizes break different limits: both sides too long, one side just over 16384 with hardly
    // any pixels, and both sides allowed but 108 million pixels in all.
    for (auto [width, height] :
         { std::pair{ 60000, 60000 }, std::pair{ 16385, 4 }, std::pair{ 12000, 9000 } }) {
        platform::Data patched = file;
        // JPEG stores sizes with the high byte first, so a width of 12000 is written as 2E E0.
        patched[sof + 5] = static_cast<std::uint8_t>(height >> 8), patched[sof + 6] = height & 0xff;
        patched[sof + 7] = static_cast<std::uint8_t>(width >> 8), patched[sof + 8] = width & 0xff;
        std::string error;
        EXPECT_EQ(JpegCodec::decode(patched, &error), nullptr);
        EXPECT_EQ(error, "JPEG image too large");
    }
}

TEST(JpegCodec, RandomAndDamagedBytesNeverCrash) {
    std::mt19937 random(17);
    for (int i = 0; i < 200; ++i) {
        platform::Data bytes(random() % 4096);
        for (auto& b : bytes) b = random() & 0xff;
        // Every second round starts like a real JPEG, so the bytes get past a check of the
        // signature and reach the marker parser.
        if (i % 2) bytes.insert(bytes.begin(), { 0xff, 0xd8, 0xff });
        EXPECT_EQ(JpegCodec::decode(bytes), nullptr);
    }
    platform::Data file = noiseJpeg(32, 32);
    for (int i = 0; i < 300; ++i) {
        platform::Data damaged = file;
        // Changes at most four bytes, as a position can come up twice or get the value it had.
        for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = random() & 0xff;
        auto image = JpegCodec::decode(damaged);
        // A damaged file may still decode, since a changed byte can be valid data. What must hold
        // then is the size limit, and 16384 * 16384 is 2^28, which fits an int.
        if (image) {
            EXPECT_LE(image->bitmap().width() * image->bitmap().height(), 16384 * 16384);
        }
    }
    EXPECT_EQ(JpegCodec::decode(platform::Data{}), nullptr);
    EXPECT_EQ(JpegCodec::decodeFile("/nonexistent/file.jpg"), nullptr);
}

// Whole files are compared, which works because encoding the same image at the same quality gives
// the same bytes. A quality of -3 must act like 0.01 and 7 like 1.0; the size check shows that the
// two ends really differ.
TEST(JpegCodec, QualityIsClampedAndNotANumberRefused) {
    Image image(storedCard(Image::Up));
    auto low = JpegCodec::encode(image, 0.01), zero = JpegCodec::encode(image, -3),
         high = JpegCodec::encode(image, 7);
    ASSERT_TRUE(low && zero && high);
    EXPECT_EQ(*zero, *low);
    EXPECT_EQ(*high, *JpegCodec::encode(image, 1.0));
    EXPECT_LT(low->size(), high->size());
    std::string error;
    // Every ordered comparison with NaN is false, so clamping alone would let it through; it needs
    // a refusal of its own.
    EXPECT_FALSE(JpegCodec::encode(image, std::nan(""), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace folivan::testing
