// The two 3-channel window filters against slow references taken straight from their formulas: direct
// window sums with clamped coordinates, computed on an untouched copy.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/kes_sharpen.h"
#include "imaging/kes_whiten_local_threshold.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan::testing {
namespace {

// s sums each channel by itself, while q sums the squares of all three channels together, so the
// rules below judge variation for the whole pixel. At radius 13 q reaches at most 729 * 3 * 255 *
// 255 = 142209675, well within an int.
struct WindowSums {
    int s[3] = {};
    int q = 0;
};

WindowSums directSums(const kes_image_struct* image, int x, int y, int radius) {
    WindowSums sums;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const std::uint8_t* p = clampedPixel(image, x + dx, y + dy);
            for (int c = 0; c < 3; ++c) {
                sums.s[c] += p[c];
                sums.q += p[c] * p[c];
            }
        }
    }
    return sums;
}

// Reads only the original and writes to a copy, so no window sees pixels that were already
// filtered. The rule receives the input pixel, its window sums and the output pixel.
template <typename PixelRule>
Record reference(const kes_image_struct* original, int radius, PixelRule rule) {
    Record result = copyOf(original);
    for (int y = 0; y < original->height; ++y) {
        for (int x = 0; x < original->width; ++x) {
            rule(pixelAt(original, x, y), directSums(original, x, y, radius), pixelAt(result.get(), x, y));
        }
    }
    return result;
}

void thresholdRule(const std::uint8_t* in, const WindowSums& w, std::uint8_t* out) {
    // Dropping three bits keeps the squares within an int: m is at most 23236, and three such
    // squares add up to about 1.62e9, while unshifted sums would overflow.
    int m[3] = {w.s[0] >> 3, w.s[1] >> 3, w.s[2] >> 3};
    // The difference is the summed variance times 729 * 729 / 64. Truncating q can push it below
    // zero: a window of 8s with eight 9s in one channel gives 2189 * 729 - 1595782 = -1, and
    // without the max the square root would get a negative number.
    int index = std::max(0, (((w.q >> 6) * 729) - m[0] * m[0] - m[1] * m[1] - m[2] * m[2]) >> 15);
    int k = static_cast<int>(1024 * std::sqrt(index / 12455.0));
    for (int c = 0; c < 3; ++c) {
        // v puts the pixel on the scale of m, 729/8 times the channel value. Since k stays below
        // 1024, t is at least 11 under m, so the ramp never divides by zero.
        int v = (in[c] * 729) >> 3, t = ((m[c] * k) >> 10) - 11;
        out[c] = v >= m[c] ? 255 : v <= t ? 0 : ((v - t) * 255) / (m[c] - t);
    }
    out[3] = 255;
}

// A 16-bit fixed-point weight for the pull towards the window mean. 809 is 65536 / 81, a full step
// to the mean; the weight falls linearly to 0 at index 90, then turns negative, reaching -1014 at
// 199, close to the fixed 1/64 used above that.
int sharpenWeight(int i) {
    if (i <= 24) return 809;
    if (i <= 90) return static_cast<int>(65536 * (1 + (i - 25) / -65.0) / 81);
    return static_cast<int>(65536 * (-0.015625) * (i - 90) / 110);
}

void sharpenRule(const std::uint8_t* in, const WindowSums& w, std::uint8_t* out) {
    // This is 81 * 81 times the summed variance. Both sides peak at 1279887075, so the int
    // arithmetic holds.
    int v = 81 * w.q - w.s[0] * w.s[0] - w.s[1] * w.s[1] - w.s[2] * w.s[2];
    int index = v >> 14;
    int d[3];
    // d is 81 times the distance from pixel to mean, positive where the pixel is darker. Darkening
    // needs all three channels below their means, so a pixel darker in only one or two is left as
    // it is.
    for (int c = 0; c < 3; ++c) d[c] = w.s[c] - 81 * in[c];
    bool darker = d[0] >= 1 && d[1] >= 1 && d[2] >= 1;
    for (int c = 0; c < 3; ++c) {
        int result = in[c];
        // Nearly flat windows are smoothed to their mean, middling ones move part of the way
        // towards it, and strongly varying ones only have their dark pixels darkened.
        if (index <= 24) {
            result = w.s[c] / 81;
        } else if (index <= 199) {
            int k = sharpenWeight(index);
            if (k >= 1)
                result = in[c] + ((k * d[c]) >> 16);
            else if (darker)
                result = std::max(0, in[c] - (((-k) * d[c]) >> 16));
        } else if (darker) {
            result = std::max(0, in[c] - (d[c] >> 6));
        }
        out[c] = static_cast<std::uint8_t>(result);
    }
    out[3] = 255;
}

struct Case {
    int width, height;
};

const Case kFilterSizes[] = { { 9, 9 },   { 10, 9 },  { 9, 26 },  { 27, 27 }, { 28, 27 },  { 27, 33 },
                        { 33, 28 }, { 97, 31 }, { 30, 97 }, { 61, 43 }, { 1029, 29 } };
const Picture kFilterPictures[] = {Picture::Noise, Picture::Paper, Picture::Print, Picture::Gradient};

void expectAgreement(void (*filter)(kes_image_struct*), int radius,
                     void (*rule)(const std::uint8_t*, const WindowSums&, std::uint8_t*)) {
    unsigned seed = 1;
    for (const Case& size : kFilterSizes) {
        // The filters leave pictures smaller than their window unchanged, but the reference would
        // still alter them. At radius 13 this skips the first three sizes; 27 by 27 is the
        // smallest that fits.
        if (size.width <= 2 * radius || size.height <= 2 * radius) continue;
        for (Picture picture : kFilterPictures) {
            SCOPED_TRACE(sizeName(size.width, size.height) + " picture " +
                         std::to_string(static_cast<int>(picture)));
            Record image = makePicture(size.width, size.height, picture, seed++);
            // The reference must be built first, because the filter overwrites the image in place.
            Record expected = reference(image.get(), radius, rule);
            filter(image.get());
            ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
        }
    }
}

TEST(LocalThreshold, AgreesWithDirectWindowSums) {
    expectAgreement(kes_whiten_local_threshold, 13, thresholdRule);
}

TEST(Sharpen, AgreesWithDirectWindowSums) { expectAgreement(kes_sharpen, 4, sharpenRule); }

// Pictures tall enough to be cut into bands of rows summed on several threads give the same bits.
TEST(WindowFilters, TallPicturesCutIntoBandsAgreeWithDirectWindowSums) {
    Record image = makePicture(60, 1000, Picture::Print, 9);
    Record expected = reference(image.get(), 13, thresholdRule);
    kes_whiten_local_threshold(image.get());
    ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
    image = makePicture(60, 1000, Picture::Gradient, 10);
    expected = reference(image.get(), 4, sharpenRule);
    kes_sharpen(image.get());
    ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
}

// In a flat window v and m are the same number, so each channel meets v >= m whatever its level,
// and alpha is set to 255 as well.
TEST(LocalThreshold, UniformImageBecomesWhite) {
    Record image = makeUniform(40, 30, 90, 120, 200);
    kes_whiten_local_threshold(image.get());
    for (std::uint8_t byte : pixelBytes(image.get())) ASSERT_EQ(byte, 255);
}

// From the rule as stated: a channel at least as bright as its window's mean becomes white, one darker
// than the mean does not, and in a window without variation the ramp is (v + 11) * 255 / (m + 11) on the
// 729/8 scale. Vertical stripes of 60, 120 and 180 put exactly nine periods in every window away from
// the edges, so the 120 column is exactly as bright as its mean while the window varies.
TEST(LocalThreshold, AChannelEqualToItsMeanIsWhiteAndDarkerOnesAreNot) {
    Record stripes = makeUniform(60, 40, 0, 0, 0);
    const std::uint8_t levels[3] = {60, 120, 180};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            std::uint8_t* p = pixelAt(stripes.get(), x, y);
            p[0] = p[1] = p[2] = levels[x % 3];
        }
    }
    kes_whiten_local_threshold(stripes.get());
    // Staying 13 pixels from each edge keeps clamped, repeated columns out of the window, which
    // would upset the balance of the three levels.
    for (int y = 13; y < 27; ++y) {
        for (int x = 13; x < 47; ++x) {
            const std::uint8_t* p = pixelAt(stripes.get(), x, y);
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            for (int c = 0; c < 3; ++c) {
                // For the 60 column m = 10935, the index is 1824, k = 391 and t = 4164. With v =
                // 5467 the ramp gives 1303 * 255 / 6771 = 49, well short of white.
                if (x % 3 == 0)
                    EXPECT_LT(p[c], 255);
                else
                    EXPECT_EQ(p[c], 255);
            }
        }
    }

    // Flat paper of 200 with one pixel of 198 in the first channel: its window's mean is
    // (728 * 200 + 198) / 729, so m = 145798 >> 3 = 18224 and v = (198 * 729) >> 3 = 18042; the window
    // barely varies (k = 0), so the ramp gives (18042 + 11) * 255 / (18224 + 11) = 252.
    Record paper = makeUniform(40, 40, 200, 200, 200);
    pixelAt(paper.get(), 20, 20)[0] = 198;
    kes_whiten_local_threshold(paper.get());
    const std::uint8_t* p = pixelAt(paper.get(), 20, 20);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{252, 255, 255, 255}));
}

// Without variation the index is 0 and each channel becomes its sum divided by 81, which is exact
// here, so smoothing shifts no colour.
TEST(Sharpen, UniformImageKeepsItsColourAndGetsOpaque) {
    Record image = makeUniform(12, 12, 90, 120, 200);
    kes_sharpen(image.get());
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const std::uint8_t* p = pixelAt(image.get(), x, y);
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{90, 120, 200, 255}));
        }
    }
}

// A window holding the dot sums to 80 * 255 = 20400 in each channel and has index 952. White
// pixels there have d = -255, so they aren't darker and stay; the dot would drop by 20400 >> 6 =
// 318 and is held at 0.
TEST(Sharpen, LoneBlackPixelStaysBlackAndPaperStaysWhite) {
    Record image = makeUniform(21, 21, 255, 255, 255);
    std::uint8_t* dot = pixelAt(image.get(), 10, 10);
    dot[0] = dot[1] = dot[2] = 0;
    kes_sharpen(image.get());
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            int expected = x == 10 && y == 10 ? 0 : 255;
            ASSERT_EQ(pixelAt(image.get(), x, y)[1], expected) << x << "," << y;
        }
    }
}

// Images too small for the window are left alone, without a message; other formats are refused.
TEST(WindowFilters, SmallImagesAndOtherFormatsAreLeftUnchanged) {
    struct Refusal {
        void (*filter)(kes_image_struct*);
        int width, height;
        std::uint32_t format;
        std::string message;
    };
    // The undersized entries are one pixel short of the 27 or 9 pixel window in a single
    // direction, so width and height are each tested alone. The wrong formats come with sizes that
    // fit, which leaves the format as the only ground for refusal.
    const Refusal refusals[] = {
        {kes_whiten_local_threshold, 26, 40, KES_PIXEL_RGBA, ""},
        {kes_whiten_local_threshold, 40, 26, KES_PIXEL_RGBA, ""},
        {kes_whiten_local_threshold, 40, 40, KES_PIXEL_BGRA, "Wrong pixel format\n"},
        {kes_sharpen, 9, 8, KES_PIXEL_RGBA, ""},
        {kes_sharpen, 8, 9, KES_PIXEL_RGBA, ""},
        {kes_sharpen, 20, 20, KES_PIXEL_GRAY, "Wrong pixel format\n"},
    };
    for (const Refusal& refusal : refusals) {
        Record image = makePicture(refusal.width, refusal.height, Picture::Print, 3);
        image->pixelFormat = refusal.format;
        std::vector<std::uint8_t> before = pixelBytes(image.get());
        EXPECT_EQ(standardErrorOf([&] { refusal.filter(image.get()); }), refusal.message);
        EXPECT_EQ(pixelBytes(image.get()), before) << sizeName(refusal.width, refusal.height);
    }
}

}  // namespace
}  // namespace folivan::testing
