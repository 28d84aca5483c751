// Whitening by background subtraction: each step and the driver against references taken straight from
// the formulas (direct block means and direct window sums with clamped coordinates).
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/kes_whiten_background.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan::testing {
namespace {

// Deleter for maps handed out by kes_local_variance_map, so a map goes back through
// kes_map_release even when a failed ASSERT leaves the test early.
struct MapRelease {
    void operator()(std::int32_t* map) const { kes_map_release(map); }
};
using VarianceMap = std::unique_ptr<std::int32_t[], MapRelease>;

// Averages blocks of 2^n by 2^n pixels. The output size is rounded up, so the right and bottom
// edges may hold partial blocks, and each sum is divided by the pixels actually counted, not by s
// * s. A 5 by 3 picture with n = 1 gives 3 by 2. Division truncates, and alpha is set to 255
// rather than averaged.
Record referenceDownsample(const kes_image_struct* image, int n) {
    int s = 1 << n;
    Record half(kes_image_create_rgba((image->width - 1) / s + 1, (image->height - 1) / s + 1));
    for (int Y = 0; Y < half->height; ++Y) {
        for (int X = 0; X < half->width; ++X) {
            int sums[3] = {}, count = 0;
            for (int y = Y * s; y < std::min(Y * s + s, image->height); ++y) {
                for (int x = X * s; x < std::min(X * s + s, image->width); ++x, ++count) {
                    for (int c = 0; c < 3; ++c) sums[c] += pixelAt(image, x, y)[c];
                }
            }
            std::uint8_t* out = pixelAt(half.get(), X, Y);
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sums[c] / count);
            out[3] = 255;
        }
    }
    return half;
}

// For each pixel, sums an a-wide, b-high window and stores N * sum(v^2) - sum(v)^2 over the three
// channels, which is N^2 times the variance and so never negative. For 16, 5, 12 the window runs
// from x - 7 to x + 8 and y - 2 to y + 2, and 16^2 * 5^2 * 12 * 3 = 230400 gives a shift of 17.
// Coordinates outside the picture repeat its border pixels.
std::vector<std::int32_t> referenceVarianceMap(const kes_image_struct* image, int a, int b, int c) {
    int p = (a + 1) / 2, q = (b + 1) / 2;
    int shift = static_cast<int>(std::floor(std::log2(static_cast<double>(a) * a * b * b * c * 3)));
    std::vector<std::int32_t> map;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            long long s[3] = {}, sq = 0;
            for (int yy = y - (b - q); yy <= y + (q - 1); ++yy) {
                for (int xx = x - (p - 1); xx <= x + (a - p); ++xx) {
                    const std::uint8_t* px = clampedPixel(image, xx, yy);
                    for (int ch = 0; ch < 3; ++ch) s[ch] += px[ch], sq += px[ch] * px[ch];
                }
            }
            map.push_back(static_cast<std::int32_t>(
                (1LL * a * b * sq - s[0] * s[0] - s[1] * s[1] - s[2] * s[2]) >> shift));
        }
    }
    return map;
}

// Replaces the variances in map with weights, then takes the weighted mean over a K by K window;
// the caller's map is changed. The source stays untouched while the copy is written, so finished
// means never feed later ones.
Record referenceWeightedBackground(const kes_image_struct* image, std::vector<std::int32_t>& map, int K) {
    // The largest weight for which K * K pixels of value 255 still sum within 31 bits: 5263 for K
    // = 40.
    unsigned m = 2147483647u / (K * K * 255);
    // Rounds m / v up, so flat areas weigh most and no weight reaches 0, which also keeps the
    // divisor n positive. With m = 5263, variances 0 and 1 give 5263, 2 gives 2632, and anything
    // from 5263 up gives 1. All weights must be ready before the windows are summed.
    for (auto& v : map) v = v == 0 ? m : (m - 1) / v + 1;
    int d = (K + 1) / 2, w = image->width;
    Record result = copyOf(image);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < w; ++x) {
            long long t[3] = {}, n = 0;
            for (int yy = y - (K - d); yy <= y + (d - 1); ++yy) {
                for (int xx = x - (d - 1); xx <= x + (K - d); ++xx) {
                    int cx = std::clamp(xx, 0, w - 1), cy = std::clamp(yy, 0, image->height - 1);
                    long long weight = map[cy * w + cx];
                    for (int ch = 0; ch < 3; ++ch) t[ch] += weight * pixelAt(image, cx, cy)[ch];
                    n += weight;
                }
            }
            std::uint8_t* out = pixelAt(result.get(), x, y);
            for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::uint8_t>(t[ch] / n);
            out[3] = 255;
        }
    }
    return result;
}

// Shows each pixel as half its distance from the background, centred on 128. The background may be
// smaller than the picture.
Record referenceSubtract(const kes_image_struct* image, const kes_image_struct* background) {
    Record result = copyOf(image);
    // Recovers the reduction factor from the widths alone and uses it for rows too: 5 against 3
    // gives 4 / 3 + 1 = 2.
    int t = (image->width - 1) / background->width + 1;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* b = pixelAt(background, std::min(x / t, background->width - 1),
                                            std::min(y / t, background->height - 1));
            std::uint8_t* p = pixelAt(result.get(), x, y);
            // Floor matters for negative differences: -1 becomes 127, where truncation would give
            // 128. Differences of -255 and 255 land on 0 and 255, so no clamping is needed.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(128 + static_cast<int>(std::floor((p[c] - b[c]) / 2.0)));
            p[3] = 255;
        }
    }
    return result;
}

// Several of these are smaller than the 40-pixel window, so clamped coordinates matter on every
// side; odd sizes leave partial blocks when halved.
const int kSizes[][2] = { { 1, 1 }, { 5, 3 }, { 9, 10 }, { 27, 26 }, { 33, 97 }, { 97, 41 }, { 83, 83 } };
const Picture kPictures[] = { Picture::Noise, Picture::Paper, Picture::Print, Picture::Gradient };

TEST(BackgroundSubtraction, EveryStepAgreesWithTheFormulas) {
    unsigned seed = 21;
    for (const auto& size : kSizes) {
        for (Picture picture : kPictures) {
            SCOPED_TRACE(sizeName(size[0], size[1]));
            Record image = makePicture(size[0], size[1], picture, seed++);
            for (int n : { 0, 1, 2, 3 }) {
                Record half(kes_downsample_half(image.get(), n));
                ASSERT_EQ(pixelBytes(half.get()), pixelBytes(referenceDownsample(image.get(), n).get()))
                    << "exponent " << n;
            }
            // The steps are checked here at full size, without halving first.
            VarianceMap map(kes_local_variance_map(image.get(), 16, 5, 12));
            std::vector<std::int32_t> expectedMap = referenceVarianceMap(image.get(), 16, 5, 12);
            ASSERT_EQ(std::vector<std::int32_t>(map.get(), map.get() + expectedMap.size()), expectedMap);

            Record background = copyOf(image.get());
            // This call turns expectedMap from variances into weights, so the variance comparison
            // has to come before it.
            Record expectedBackground = referenceWeightedBackground(image.get(), expectedMap, 40);
            kes_variance_weighted_background(background.get(), map.get(), 40);
            ASSERT_EQ(pixelBytes(background.get()), pixelBytes(expectedBackground.get()));
            // The function under test must leave the same weights in its map as the reference
            // does.
            ASSERT_EQ(std::vector<std::int32_t>(map.get(), map.get() + expectedMap.size()), expectedMap);
        }
    }
}

TEST(BackgroundSubtraction, DriverIsTheStepsInTurn) {
    unsigned seed = 41;
    for (const auto& size : kSizes) {
        for (Picture picture : kPictures) {
            SCOPED_TRACE(sizeName(size[0], size[1]));
            Record image = makePicture(size[0], size[1], picture, seed++);
            Record half = referenceDownsample(image.get(), 1);
            std::vector<std::int32_t> map = referenceVarianceMap(half.get(), 16, 5, 12);
            Record background = referenceWeightedBackground(half.get(), map, 40);
            Record expected = referenceSubtract(image.get(), background.get());
            // Whitening overwrites the picture, so the expected result has to be computed from it
            // beforehand.
            kes_whiten_background(image.get());
            ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
        }
    }
}

// Pictures tall enough to be cut into bands of rows summed on several threads give the same bits.
TEST(BackgroundSubtraction, TallPicturesCutIntoBandsAgreeWithTheFormulas) {
    Record image = makePicture(70, 1100, Picture::Print, 5);
    Record half = referenceDownsample(image.get(), 1);
    std::vector<std::int32_t> expectedMap = referenceVarianceMap(half.get(), 16, 5, 12);
    VarianceMap map(kes_local_variance_map(half.get(), 16, 5, 12));
    ASSERT_EQ(std::vector<std::int32_t>(map.get(), map.get() + expectedMap.size()), expectedMap);
    // From here on expectedMap holds weights, no longer variances.
    Record background = referenceWeightedBackground(half.get(), expectedMap, 40);
    Record expected = referenceSubtract(image.get(), background.get());
    kes_whiten_background(image.get());
    ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
}

// Zero variance everywhere gives equal weights, the mean equals the page colour exactly, and a
// difference of 0 comes out as 128 in each channel.
TEST(BackgroundSubtraction, UniformPageBecomesMidGrey) {
    Record image = makeUniform(60, 45, 240, 230, 200);
    kes_whiten_background(image.get());
    for (int i = 0; i < 60 * 45; ++i) {
        ASSERT_EQ((std::vector<int>{ image->data[4 * i], image->data[4 * i + 1], image->data[4 * i + 2],
                                     image->data[4 * i + 3] }),
                  (std::vector<int>{ 128, 128, 128, 255 }));
    }
}

// Halving blends the one-row stroke to (55 + 255) / 2 = 155, and its high variance gives it little
// weight. By the reference formulas the background beside it is just under 255 and truncates to
// 254, so the stroke becomes 128 + floor(-199 / 2) = 28.
TEST(BackgroundSubtraction, StrokeDarkerBy200ComesOutAt28) {
    Record image = makeUniform(120, 120, 255, 255, 255);
    for (int x = 20; x < 100; ++x)
        pixelAt(image.get(), x, 60)[0] = pixelAt(image.get(), x, 60)[1] = pixelAt(image.get(), x, 60)[2] = 55;
    kes_whiten_background(image.get());
    EXPECT_EQ(pixelAt(image.get(), 60, 60)[0], 28);
    EXPECT_EQ(pixelAt(image.get(), 60, 20)[0], 128);
    // Row 61 shares its halved row with the stroke, yet paper stays at 128 there: floor((255 -
    // 254) / 2) is 0.
    EXPECT_EQ(pixelAt(image.get(), 60, 61)[0], 128);
}

TEST(BackgroundSubtraction, DownsampleKeepsPartialBlocks) {
    Record image = makePicture(5, 3, Picture::Noise, 2);
    Record half(kes_downsample_half(image.get(), 1));
    ASSERT_EQ(half->width, 3);
    ASSERT_EQ(half->height, 2);
    auto channel = [&](int x, int y) { return static_cast<int>(pixelAt(image.get(), x, y)[0]); };
    // Column 4 has no right-hand neighbour, so this block averages two pixels, not four.
    EXPECT_EQ(pixelAt(half.get(), 2, 0)[0], (channel(4, 0) + channel(4, 1)) / 2);
    EXPECT_EQ(pixelAt(half.get(), 0, 1)[0], (channel(0, 2) + channel(1, 2)) / 2);
    // The corner block holds a single pixel, which must come through unchanged.
    EXPECT_EQ(pixelAt(half.get(), 2, 1)[0], channel(4, 2));
}

// An all-zero map gives every pixel the same weight, which cancels out and leaves sum / 1600 for
// the 40 by 40 window. Only the green channel is compared.
TEST(BackgroundSubtraction, FlatMapGivesThePlainWindowMean) {
    Record image = makePicture(30, 20, Picture::Noise, 9);
    std::vector<std::int32_t> flat(30 * 20, 0);
    Record expected = copyOf(image.get());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            long long sum = 0;
            for (int yy = y - 20; yy <= y + 19; ++yy) {
                for (int xx = x - 19; xx <= x + 20; ++xx) sum += clampedPixel(image.get(), xx, yy)[1];
            }
            pixelAt(expected.get(), x, y)[1] = static_cast<std::uint8_t>(sum / 1600);
        }
    }
    kes_variance_weighted_background(image.get(), flat.data(), 40);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(pixelAt(image.get(), x, y)[1], pixelAt(expected.get(), x, y)[1]);
    }
}

// Grey pictures are refused with a message, and out-of-range exponents return null; for exponent 9
// the test also requires silence.
TEST(BackgroundSubtraction, RefusalsChangeNothing) {
    Record gray(kes_image_create_gray(20, 20));
    std::vector<std::int32_t> map(400, 0);
    EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_downsample_half(gray.get(), 1), nullptr); }),
              "Wrong pixel format\n");
    EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_local_variance_map(gray.get(), 16, 5, 12), nullptr); }),
              "Wrong pixel format\n");
    EXPECT_EQ(standardErrorOf([&] { kes_variance_weighted_background(gray.get(), map.data(), 40); }),
              "Wrong pixel format\n");
    EXPECT_EQ(standardErrorOf([&] { kes_whiten_background(gray.get()); }), "Wrong pixel format\n");

    Record image = makePicture(20, 20, Picture::Print, 4);
    std::vector<std::uint8_t> before = pixelBytes(image.get());
    EXPECT_EQ(standardErrorOf([&] { EXPECT_EQ(kes_downsample_half(image.get(), 9), nullptr); }), "");
    EXPECT_EQ(kes_downsample_half(image.get(), -1), nullptr);
    EXPECT_EQ(standardErrorOf([&] { kes_subtract_background(image.get(), gray.get()); }),
              "Wrong pixel format\n");
    // 3000 * 3000 * 255 exceeds 2147483647, so not even a weight of 1 would fit the 31-bit bound.
    kes_variance_weighted_background(image.get(), map.data(), 3000);
    EXPECT_EQ(pixelBytes(image.get()), before);
    // Zeros would have become positive weights had the call begun its work, so a map still at zero
    // shows that it stopped before touching it.
    EXPECT_EQ(map, std::vector<std::int32_t>(400, 0));
}

}  // namespace
}  // namespace folivan::testing
