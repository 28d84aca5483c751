// Automatic levels and the tone curve: the sample grid against a direct count, the cut counts of grey and
// colour pages, and the curve's breakpoints read back through a 256-pixel ramp.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/kes_levels.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan::testing {
namespace {

// A 256 x 1 ramp whose pixel i has every channel i, so the result shows the curve.
Record ramp() {
    Record image(kes_image_create_rgba(256, 1));
    for (int i = 0; i < 256; ++i)
        image->data[4 * i] = image->data[4 * i + 1] = image->data[4 * i + 2] = static_cast<std::uint8_t>(i);
    return image;
}

// Entry v of the result is the output for input v, with the grey switch (last argument) off. Red
// alone is read back, so a difference between channels would not show here.
std::vector<int> curveOf(float contrast, float brightness) {
    Record image = ramp();
    Record result(ImageContrastAndBrightness(image.get(), contrast, brightness, 1.0f, 1.0f, 0));
    std::vector<int> curve;
    for (int i = 0; i < 256; ++i) curve.push_back(result->data[4 * i]);
    return curve;
}

// Takes 50 x 50 samples at the middles of equal cells, so the counts add up to 2500 whatever the
// size. The furthest column read is 99 * width / 100, which stays inside even a 1-pixel image,
// where one pixel is counted 2500 times.
kes_levels referenceLevels(const kes_image_struct* image) {
    int histogram[256] = {}, colour = 0;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 50; ++j) {
            const std::uint8_t* p =
                pixelAt(image, ((2 * j + 1) * image->width) / 100, ((2 * i + 1) * image->height) / 100);
            ++histogram[(p[0] + p[1] + p[2]) / 3];
            // Keeps the widest gap between two channels of one sample, so a single sample can turn
            // the whole page into a colour page.
            colour = std::max({colour, std::abs(p[0] - p[1]), std::abs(p[0] - p[2]), std::abs(p[2] - p[1])});
        }
    }
    kes_levels levels;
    levels.grey = colour < 71;
    int total = 0;
    // The count is added before the test, so lo stops on the brightness that reaches the cut: 25
    // samples for grey, the first sample for colour. The total of 2500 exceeds either cut, which
    // keeps the index inside the histogram.
    for (levels.lo = 0; (total += histogram[levels.lo]) < (levels.grey ? 25 : 1); ++levels.lo) {
    }
    total = 0;
    // Fewer samples than the cut lie above hi. For grey that leaves more than 1125 at or below it,
    // so lo cannot end up past hi.
    for (levels.hi = 255; (total += histogram[levels.hi]) < (levels.grey ? 1375 : 250); --levels.hi) {
    }
    return levels;
}

TEST(Levels, HistogramAgreesWithADirectCount) {
    const int sizes[][2] = {{1, 1}, {7, 3}, {50, 50}, {99, 101}, {333, 97}};
    unsigned seed = 61;
    for (const auto& size : sizes) {
        for (Picture picture : {Picture::Noise, Picture::Paper, Picture::Print, Picture::Gradient}) {
            Record image = makePicture(size[0], size[1], picture, seed++);
            kes_levels levels, expected = referenceLevels(image.get());
            kes_levels_histogram(&levels, image.get());
            EXPECT_EQ(std::vector<int>({levels.lo, levels.hi, levels.grey}),
                      std::vector<int>({expected.lo, expected.hi, expected.grey}))
                << sizeName(size[0], size[1]);
        }
    }
}

// Samples at brightness 10 .. 59 over rows: a grey page cuts 1% dark and 55% bright, a colour page
// (one sample with channels 71 apart) its darkest sample and 10% bright.
TEST(Levels, GreyAndColourPagesUseTheirCutCounts) {
    for (bool colour : {false, true}) {
        Record image(kes_image_create_rgba(100, 100));
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                std::uint8_t* p = pixelAt(image.get(), x, y);
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(10 + y / 2);
            }
        }
        // Pixel (1, 99) is on the sample grid, which takes odd rows and columns at this size. Red
        // 130 against 59 is a gap of 71, the smallest that counts as colour, and moves this
        // sample's brightness to 248 / 3 = 82.
        if (colour) pixelAt(image.get(), 1, 99)[0] = 10 + 49 + 71;
        kes_levels levels;
        kes_levels_histogram(&levels, image.get());
        EXPECT_EQ(levels.grey, colour ? 0 : 1);
        // 50 samples per brightness row: 25 reach at the first row, 1375 (27.5 rows) at row 22 from the top.
        EXPECT_EQ(levels.lo, 10);
        // For colour, the sample at 82 and the 49 left at 59 make 50, and four more rows reach 250
        // at 55. For grey, 27 rows give 1350 and the 28th passes 1375 at 32.
        EXPECT_EQ(levels.hi, colour ? 59 - 4 : 59 - 27);
    }
}

TEST(Levels, EstimateMapsLoToZeroAndHiToFull) {
    Record image(kes_image_create_rgba(100, 100));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            std::uint8_t* p = pixelAt(image.get(), x, y);
            p[0] = p[1] = p[2] = x < 50 ? 20 : 220;
            // This one sampled pixel makes the page colour. As grey, the 1250 bright samples would
            // miss the cut of 1375, hi would fall to 20 and meet lo, and the contrast would not be
            // 255 / (220 - 20) = 1.275.
            if (x == 1 && y == 1) p[0] = 200;
        }
    }
    float brightness = 0, contrast = 0;
    int grey = -1;
    kes_estimate_levels(image.get(), &brightness, &contrast, &grey);
    EXPECT_FLOAT_EQ(contrast, 1.275f);
    EXPECT_EQ(grey, 0);
    std::vector<int> curve = curveOf(contrast, brightness);
    EXPECT_EQ(curve[20], 0);
    EXPECT_EQ(curve[220], 255);
    // Halfway between the levels this is about 0.5 * 255.99 = 127.99, cut to 127. The factor just
    // under 256 lets a full value that rounds slightly below 1 still come out as 255.
    EXPECT_EQ(curve[120],
              static_cast<int>(std::clamp(1.275f * (120 / 255.0 - 20 / 255.0), 0.0, 1.0) * 255.99));
}

TEST(Levels, IdentityCurveAndGreyWeights) {
    std::vector<int> identity = curveOf(1.0f, 0.0f);
    EXPECT_EQ(identity[255], 255);
    EXPECT_EQ(identity[128], 128);
    EXPECT_EQ(identity[0], 0);

    Record green = makeUniform(3, 2, 0, 255, 0);
    Record result(ImageContrastAndBrightness(green.get(), 1.0f, 0.0f, 1.0f, 1.0f, 1));
    EXPECT_EQ(std::vector<int>(result->data, result->data + 4), (std::vector<int>{127, 127, 127, 255}));
    // The source keeps its alpha of 7 while the result has 255, so the mapping sets opacity itself
    // instead of copying it.
    EXPECT_EQ(green->data[3], 7);

    // Every pixel of a grey result is the curve at (c0 + 2 c1 + c2) / 4, whatever its column.
    const std::vector<int> curve = curveOf(1.6f, 0.1f);
    Record noise = makePicture(37, 5, Picture::Noise, 12);
    Record mapped(ImageContrastAndBrightness(noise.get(), 1.6f, 0.1f, 1.0f, 1.0f, 1));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 37; ++x) {
            const std::uint8_t* in = pixelAt(noise.get(), x, y);
            const int v = curve[(in[0] + 2 * in[1] + in[2]) / 4];
            const std::uint8_t* out = pixelAt(mapped.get(), x, y);
            ASSERT_EQ((std::vector<int>{ out[0], out[1], out[2], out[3] }),
                      (std::vector<int>{ v, v, v, 255 }))
                << x << "," << y;
        }
    }

    // Mapping over the source's own pixels gives the same picture, in grey and in colour.
    for (int grey : { 1, 0 }) {
        Record expected(ImageContrastAndBrightness(noise.get(), 1.6f, 0.1f, 1.0f, 1.0f, grey));
        Record inPlace = copyOf(noise.get());
        ASSERT_TRUE(kes_contrast_and_brightness_in_place(inPlace.get(), 1.6f, 0.1f, 1.0f, 1.0f, grey));
        EXPECT_EQ(pixelBytes(inPlace.get()), pixelBytes(expected.get())) << "grey " << grey;
    }
}

TEST(Levels, SameBrightnessEverywhereGivesAnInfiniteContrastAndAUsableCurve) {
    Record image = makeUniform(40, 40, 100, 100, 100);
    float brightness = 0, contrast = 0;
    int grey = 0;
    kes_estimate_levels(image.get(), &brightness, &contrast, &grey);
    EXPECT_TRUE(std::isinf(contrast));
    EXPECT_FLOAT_EQ(brightness, 1.0f - 100 / 204.0f);
    std::vector<int> curve = curveOf(contrast, brightness);
    // Entry 100 is not checked: there an infinite contrast meets a difference of zero, and that
    // product is not a number.
    EXPECT_EQ(curve[99], 0);
    EXPECT_EQ(curve[101], 255);
}

TEST(Levels, OtherFormatsAreRefused) {
    Record bgra = makePicture(30, 30, Picture::Print, 8);
    bgra->pixelFormat = KES_PIXEL_BGRA;
    // Starting at 5 shows that a refused call still writes its outputs: brightness 0 and contrast
    // 1, the identity curve, and grey 0.
    float brightness = 5, contrast = 5;
    int grey = 5;
    EXPECT_EQ(standardErrorOf([&] { kes_estimate_levels(bgra.get(), &brightness, &contrast, &grey); }),
              "Wrong pixel format\n");
    EXPECT_EQ(std::vector<float>({brightness, contrast, static_cast<float>(grey)}),
              std::vector<float>({0, 1, 0}));
    EXPECT_EQ(
        standardErrorOf([&] { EXPECT_EQ(ImageContrastAndBrightness(bgra.get(), 1, 0, 1, 1, 0), nullptr); }),
        "Wrong pixel format\n");
    // A refused in-place call must return before it changes a pixel, hence the snapshot.
    const std::vector<std::uint8_t> before = pixelBytes(bgra.get());
    EXPECT_EQ(standardErrorOf(
                  [&] { EXPECT_FALSE(kes_contrast_and_brightness_in_place(bgra.get(), 1, 0, 1, 1, 0)); }),
              "Wrong pixel format\n");
    EXPECT_EQ(pixelBytes(bgra.get()), before);
}

}  // namespace
}  // namespace folivan::testing
