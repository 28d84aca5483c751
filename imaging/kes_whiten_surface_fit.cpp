/*
 * Evens out the lighting of a page by dividing it by a smooth brightness surface. The largest
 * channel sum in each of 100 blocks feeds the fit, whose coefficients are turned from unit-square
 * to pixel coordinates; the surface then gives one gain per 4 x 4 tile, which scaleRows applies.
 * The block maxima must be complete before scaling starts, as the pixels are overwritten in place.
 * Bands of tile rows run at the same time, each with its own gains.
 */
#include "imaging/kes_whiten_surface_fit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/kes_window_sums.h"

namespace {

// kFitMatrix and the block centres in kes_fit_biquadratic_surface are worked out for 10 blocks a
// side, so this cannot change alone.
constexpr int kGrid = 10;

// Inverse of the Gram matrix of the basis over the block centres, entries rounded to 15 significant
// digits. It factors as A[p][r] * A[q][s] for basis v^p u^q, A the inverse of the Gram matrix of 1, t, t²
// over t = 0.05 .. 0.95; the rounding is part of the filter's arithmetic (a flat grid fits a hair high).
constexpr double kFitMatrix[9][9] = {
    {0.873100882426000, -3.53054044529098, 2.96423821847739, -3.53054044529098, 14.2763752582645,
     -11.9864303546832, 2.96423821847739, -11.9864303546832, 10.0637949093205},
    {-3.53054044529098, 18.8295490415519, -17.6969445879247, 14.2763752582645, -76.1406680440771,
     71.5607782369146, -11.9864303546832, 63.9276285583104, -60.0823576675849},
    {2.96423821847739, -17.6969445879247, 17.6969445879247, -11.9864303546832, 71.5607782369146,
     -71.5607782369146, 10.0637949093205, -60.0823576675849, 60.0823576675849},
    {-3.53054044529098, 14.2763752582645, -11.9864303546832, 18.8295490415519, -76.1406680440771,
     63.9276285583104, -17.6969445879247, 71.5607782369146, -60.0823576675849},
    {14.2763752582645, -76.1406680440771, 71.5607782369146, -76.1406680440771, 406.083562901745,
     -381.657483930211, 71.5607782369146, -381.657483930211, 358.700642791552},
    {-11.9864303546832, 71.5607782369146, -71.5607782369146, 63.9276285583104, -381.657483930211,
     381.657483930211, -60.0823576675849, 358.700642791552, -358.700642791552},
    {2.96423821847739, -11.9864303546832, 10.0637949093205, -17.6969445879247, 71.5607782369146,
     -60.0823576675849, 17.6969445879247, -71.5607782369146, 60.0823576675849},
    {-11.9864303546832, 63.9276285583104, -60.0823576675849, 71.5607782369146, -381.657483930211,
     358.700642791552, -71.5607782369146, 381.657483930211, -358.700642791552},
    {10.0637949093205, -60.0823576675849, 60.0823576675849, -60.0823576675849, 358.700642791552,
     -358.700642791552, 60.0823576675849, -358.700642791552, 358.700642791552},
};

// Largest channel sum of the pixels from .. to - 1 of a row, eight at a time; 0 for none.
KES_ROW_FUNCTION int largestSum(const std::uint8_t* row, int from, int to) {
    kes_lanes best{};
    int x = from;
    for (; x + 8 <= to; x += 8) {
        kes_lanes c[3];
        kes_split_pixels(row + 4 * x, c);
        const kes_lanes sum = c[0] + c[1] + c[2];
        best = sum > best ? sum : best;
    }
    int result = 0;
    for (int lane = 0; lane < 8; ++lane) result = std::max(result, best[lane]);
    for (const std::uint8_t* p = row + 4 * x; x < to; ++x, p += 4)
        result = std::max(result, p[0] + p[1] + p[2]);
    return result;
}

// Largest channel sum of each block; 0 for a block without pixels.
void blockMaxima(const kes_image_struct* image, int* blocks) {
    const int w = image->width, h = image->height;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            int best = 0;
            // Each block ends where the next begins, so every pixel falls in exactly one. With h
            // 25 the first blocks start at rows 0, 2, 5 and 7; with h 5 the first runs from 0 to 0
            // and its maximum stays 0.
            for (int y = i * h / kGrid; y < (i + 1) * h / kGrid; ++y) {
                best = std::max(best, largestSum(kes_row(image, y), j * w / kGrid, (j + 1) * w / kGrid));
            }
            blocks[i * kGrid + j] = best;
        }
    }
}

// Coefficients for pixel coordinates x = u * W, y = v * H.
void toPixelCoordinates(double* a, int w, int h) {
    const int w2 = w * w, h2 = h * h;
    // A term in u is a term in x / w, so each coefficient is divided once per power: a slope of
    // 200 across a page 1000 pixels wide becomes 0.2 per pixel.
    a[1] = a[1] / w;
    a[2] = a[2] / w2;
    a[3] = a[3] / h;
    a[4] = a[4] / w / h;
    a[5] = a[5] / w2 / h;
    a[6] = a[6] / h2;
    a[7] = a[7] / w / h2;
    a[8] = a[8] / w2 / h2;
}

// Rows first .. end - 1 of one row of 4 x 4 tiles, each pixel scaled by its tile's gain, two tiles at a
// time in double lanes.
KES_ROW_FUNCTION void scaleRows(const kes_image_struct* image, int first, int end, const double* gains) {
    using Quarter = std::int32_t __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(32)));
    const int width = image->width;
    for (int y = first; y < end; ++y) {
        std::uint8_t* row = kes_row(image, y);
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            kes_lanes c[3];
            kes_split_pixels(row + 4 * x, c);
            // x is a multiple of 8 here, so the eight pixels cover exactly two tiles: x = 8 takes
            // gains 2 and 3.
            const double low = gains[x >> 2], high = gains[(x >> 2) + 1];
            for (int channel = 0; channel < 3; ++channel) {
                Doubles first =
                    low * __builtin_convertvector(__builtin_shufflevector(c[channel], c[channel], 0, 1, 2, 3),
                                                  Doubles);
                Doubles second =
                    high * __builtin_convertvector(
                               __builtin_shufflevector(c[channel], c[channel], 4, 5, 6, 7), Doubles);
                // Capped before the conversion because kes_join_pixels keeps only the low byte:
                // 300 would come out as 44.
                first = first < 255.0 ? first : 255.0;
                second = second < 255.0 ? second : 255.0;
                c[channel] =
                    __builtin_shufflevector(__builtin_convertvector(first, Quarter),
                                            __builtin_convertvector(second, Quarter), 0, 1, 2, 3, 4, 5, 6, 7);
            }
            kes_join_pixels(c, row + 4 * x);
        }
        for (std::uint8_t* p = row + 4 * x; x < width; ++x, p += 4) {
            const double gain = gains[x >> 2];
            for (int c = 0; c < 3; ++c) {
                const double v = gain * p[c];
                p[c] = static_cast<std::uint8_t>(v < 255.0 ? v : 255.0);
            }
            p[3] = 255;
        }
    }
}

}  // namespace

void kes_fit_biquadratic_surface(const int* blocks, double* coefficients) {
    double moments[9] = {};
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            double v = (i + 0.5) / 10, u = (j + 0.5) / 10, b = blocks[i * kGrid + j];
            // The basis term v^p u^q sits at index 3 * p + q, the order of the matrix's rows and
            // of the coefficients.
            const double terms[9] = {b,         u * b,         u * u * b,
                                     v * b,     v * u * b,     v * u * u * b,
                                     v * v * b, v * v * u * b, v * v * u * u * b};
            for (int k = 0; k < 9; ++k) moments[k] += terms[k];
        }
    }
    // Multiplying the moments by the inverse Gram matrix solves the least-squares equations
    // directly, with no elimination at run time.
    for (int k = 0; k < 9; ++k) {
        double sum = 0;
        for (int l = 0; l < 9; ++l) sum += kFitMatrix[k][l] * moments[l];
        coefficients[k] = sum;
    }
}

void kes_whiten_surface_fit(kes_image_struct* image) {
    if (!kes_require_rgba(image) || image->width < 1 || image->height < 1) return;
    int blocks[kGrid * kGrid];
    blockMaxima(image, blocks);
    const int maxv = *std::max_element(blocks, blocks + kGrid * kGrid);
    double a[9];
    kes_fit_biquadratic_surface(blocks, a);
    toPixelCoordinates(a, image->width, image->height);
    // Rounded up: a height of 10 gives 3 tile rows, the last only 2 pixel rows high.
    const int tileRows = (image->height + 3) / 4;
    // Bands are cut between tile rows, so no two threads write the same pixel row. Asking for 16
    // tile rows keeps a picture of fewer than 128 pixel rows or so on the calling thread.
    kes_for_rows(tileRows, 16, [&](int firstTileRow, int endTileRow) {
        std::vector<double> gains((image->width + 3) / 4);
        for (int tileRow = firstTileRow; tileRow < endTileRow; ++tileRow) {
            const double y = 4.0 * tileRow;
            for (std::size_t column = 0; column < gains.size(); ++column) {
                const double x = 4.0 * static_cast<double>(column);
                double s = (a[0] + x * (a[1] + x * a[2])) +
                           y * ((a[3] + x * (a[4] + x * a[5])) + y * (a[6] + x * (a[7] + x * a[8])));
                // A fitted surface can dip far below the blocks, even under zero; raising it to
                // half the largest block value keeps the gain between 0 and 2. With maxv 600, a
                // surface of 480 gives 1.25, and one of 200 counts as 300 and gives 2.
                if (s < maxv * 0.5) s = maxv * 0.5;
                // maxv is 0 only when every channel is already 0, so a gain of 0 changes no colour
                // and avoids 0 / 0.
                gains[column] = maxv == 0 || s == 0 ? 0 : maxv / s;
            }
            scaleRows(image, 4 * tileRow, std::min(4 * tileRow + 4, image->height), gains.data());
        }
    });
}
