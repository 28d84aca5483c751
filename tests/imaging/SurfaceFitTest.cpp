// Whitening by surface fit against a reference built from the formulas, with the fit matrix derived
// here from its exact fractions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "imaging/kes_whiten_surface_fit.h"
#include "tests/imaging/FilterTestSupport.h"

namespace folivan::testing {
namespace {

// Entry (3p + q, 3r + s) = A[p][r] * A[q][s] exactly, rounded to 15 significant digits.
double fitMatrixEntry(int k, int l) {
    // A is the inverse of the 3x3 matrix whose entry (p, r) sums v^(p + r) over the ten block
    // centres 0.05 to 0.95. Its first row times the sums 10, 5 and 3.325 gives 1.
    const long long numerator[3][3] = {{39469, -665, 1675}, {-665, 665, -625}, {1675, -625, 625}};
    const long long denominator[3][3] = {{42240, 176, 528}, {176, 33, 33}, {528, 33, 33}};
    int p = k / 3, q = k % 3, r = l / 3, s = l % 3;
    long long n = numerator[p][r] * numerator[q][s], d = denominator[p][r] * denominator[q][s];
    // The trip through text yields the double nearest to the 15-digit decimal, which can differ
    // from the plain quotient in its last bits.
    char text[64];
    std::snprintf(text, sizeof text, "%.15Lg", static_cast<long double>(n) / d);
    return std::strtod(text, nullptr);
}

// Least squares by normal equations: m collects the block values weighted by each of the nine
// basis terms, and the fit matrix turns m into coefficients. Index 3p + q belongs to v^p * u^q,
// with v running down the rows and u along the columns.
void referenceFit(const int* blocks, double* a) {
    double m[9] = {};
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            double v = (i + 0.5) / 10, u = (j + 0.5) / 10, b = blocks[i * 10 + j];
            double t[9] = {b,         u * b,         u * u * b,        v * b, v * u * b, v * u * u * b,
                           v * v * b, v * v * u * b, v * v * u * u * b};
            for (int k = 0; k < 9; ++k) m[k] += t[k];
        }
    }
    for (int k = 0; k < 9; ++k) {
        a[k] = 0;
        for (int l = 0; l < 9; ++l) a[k] += fitMatrixEntry(k, l) * m[l];
    }
}

Record reference(const kes_image_struct* original) {
    const int w = original->width, h = original->height;
    int blocks[100] = {}, maxv = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = -1, j = -1;
            for (int b = 0; b < 10; ++b) {
                // Integer bounds leave some blocks empty when a side is under 10. With h = 7,
                // blocks 0, 3 and 6 hold no row, so they stay 0 and pull the fit down as zeros.
                if (y >= b * h / 10 && y <= (b + 1) * h / 10 - 1) i = b;
                if (x >= b * w / 10 && x <= (b + 1) * w / 10 - 1) j = b;
            }
            const std::uint8_t* p = pixelAt(original, x, y);
            if (i >= 0 && j >= 0) blocks[i * 10 + j] = std::max(blocks[i * 10 + j], p[0] + p[1] + p[2]);
        }
    }
    for (int b : blocks) maxv = std::max(maxv, b);
    double a[9];
    referenceFit(blocks, a);
    // The fit runs on the unit square, so each coefficient is divided by w for every power of u
    // and by h for every power of v, which lets the surface take pixel coordinates.
    double c[9] = {a[0],           a[1] / w,           a[2] / (w * w),
                   a[3] / h,       a[4] / w / h,       a[5] / (w * w) / h,
                   a[6] / (h * h), a[7] / w / (h * h), a[8] / (w * w) / (h * h)};
    Record result = copyOf(original);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The surface is sampled at the top left pixel of each 4x4 cell and held across it: x
            // = 7 uses x0 = 4.
            double x0 = x / 4 * 4, y0 = y / 4 * 4;
            double s = (c[0] + x0 * (c[1] + x0 * c[2])) +
                       y0 * ((c[3] + x0 * (c[4] + x0 * c[5])) + y0 * (c[6] + x0 * (c[7] + x0 * c[8])));
            // This floor limits the gain to 2 where the surface dips low or below zero. An
            // all-black picture has maxv = 0 and would divide 0 by 0, hence the separate gain of
            // 0.
            s = std::max(s, maxv * 0.5);
            double gain = maxv == 0 ? 0 : maxv / s;
            std::uint8_t* out = pixelAt(result.get(), x, y);
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<std::uint8_t>(std::min(255.0, gain * pixelAt(original, x, y)[ch]));
            out[3] = 255;
        }
    }
    return result;
}

TEST(SurfaceFit, AgreesWithTheFormulas) {
    // Sides under 10 give empty blocks, 10 by 10 gives one pixel to each block, and sides that
    // aren't multiples of 4 end in partial cells.
    const int sizes[][2] = {{1, 1}, {3, 7}, {9, 10}, {10, 10}, {27, 26}, {33, 97}, {97, 33}, {130, 61}};
    unsigned seed = 11;
    for (const auto& size : sizes) {
        for (Picture picture : {Picture::Noise, Picture::Paper, Picture::Print, Picture::Gradient}) {
            SCOPED_TRACE(sizeName(size[0], size[1]));
            Record image = makePicture(size[0], size[1], picture, seed++);
            Record expected = reference(image.get());
            kes_whiten_surface_fit(image.get());
            ASSERT_EQ(pixelBytes(image.get()), pixelBytes(expected.get()));
        }
    }
}

// In exact arithmetic a level grid gives a[0] = 600. The tiny excess matters because the filter
// truncates: a gain just under 1 turns 200 into 199.
TEST(SurfaceFit, FlatGridFitsAHairAboveItsLevel) {
    int blocks[100];
    std::fill(std::begin(blocks), std::end(blocks), 600);
    double a[9];
    kes_fit_biquadratic_surface(blocks, a);
    EXPECT_EQ(a[0], 600.000000000553);
}

// Every block's brightest pixel sums to 600, so every non-zero channel loses exactly 1.
TEST(SurfaceFit, FlatPageDarkensEveryNonZeroChannelByOne) {
    Record image = makePicture(50, 40, Picture::Noise, 5);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            std::uint8_t* p = pixelAt(image.get(), x, y);
            // Blocks are 5 by 4 pixels here, so exactly one pixel in each is set to 255 + 255 + 90
            // = 600. Clearing the first channel of brighter pixels leaves them at most 510.
            if (x % 5 == 2 && y % 4 == 1)
                p[0] = 255, p[1] = 255, p[2] = 90;
            else if (p[0] + p[1] + p[2] > 600)
                p[0] = 0;
        }
    }
    Record before = copyOf(image.get());
    kes_whiten_surface_fit(image.get());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            for (int c = 0; c < 3; ++c) {
                int original = pixelAt(before.get(), x, y)[c];
                ASSERT_EQ(pixelAt(image.get(), x, y)[c], original == 0 ? 0 : original - 1);
            }
            ASSERT_EQ(pixelAt(image.get(), x, y)[3], 255);
        }
    }
}

TEST(SurfaceFit, BlackImageStaysBlackAndOtherFormatsAreRefused) {
    Record black = makeUniform(20, 20, 0, 0, 0);
    kes_whiten_surface_fit(black.get());
    for (int i = 0; i < 20 * 20; ++i) ASSERT_EQ(black->data[4 * i + 3], 255);
    for (int i = 0; i < 20 * 20; ++i) ASSERT_EQ(black->data[4 * i], 0);

    Record bgra = makePicture(20, 20, Picture::Print, 1);
    // Only the format label changes, so the refusal has to come from that field and before any
    // byte is written.
    bgra->pixelFormat = KES_PIXEL_BGRA;
    std::vector<std::uint8_t> before = pixelBytes(bgra.get());
    EXPECT_EQ(standardErrorOf([&] { kes_whiten_surface_fit(bgra.get()); }), "Wrong pixel format\n");
    EXPECT_EQ(pixelBytes(bgra.get()), before);
}

}  // namespace
}  // namespace folivan::testing
