/*
 * Turns each colour channel white, black or a shade between by comparing it with its own mean over
 * a 27 x 27 window. kes_window_sums reads the rows through kes_read_colour_sums and hands the
 * window totals to thresholdRow a stretch of columns at a time, bands running at once. Means and
 * pixels are both kept at 729 / 8 times their brightness, so no sum has to be divided by 729.
 */
#include "imaging/kes_whiten_local_threshold.h"

#include <cmath>
#include <vector>

#include "imaging/kes_window_sums.h"

namespace {

// The factor 729 in the code below is (2 * 13 + 1)², so it has to change together with this
// radius.
constexpr int kWindowRadius = 13;
constexpr int kSpreadEntries = 12455;

// 1024 * sqrt(j / 12455): the window's spread from its scaled variance without a square root per pixel.
const std::vector<int>& spreadTable() {
    static const std::vector<int> table = [] {
        std::vector<int> entries(kSpreadEntries);
        for (int j = 0; j < kSpreadEntries; ++j) {
            entries[j] = static_cast<int>(1024 * std::sqrt(static_cast<double>(j) / kSpreadEntries));
        }
        return entries;
    }();
    return table;
}

// With c 100, a mean of 200 (m 18225) and k 256, v is 9112 and t 4545, so the result is 4567 * 255
// / 13680 = 85. As k stays below 1024, t is at least 11 under m and the divisor cannot be zero.
std::uint8_t thresholded(int c, int m, int k) {
    int v = (c * 729) >> 3;
    if (v >= m) return 255;
    int t = ((m * k) >> 10) - 11;
    if (v <= t) return 0;
    return static_cast<std::uint8_t>(((v - t) * 255) / (m - t));
}

KES_ROW_FUNCTION void thresholdRow(kes_image_struct* image, int y, const kes_window_totals* sums, int first,
                                   int end) {
    using Floats = float __attribute__((vector_size(32)));
    const std::vector<int>& spread = spreadTable();
    std::uint8_t* row = kes_row(image, y);
    int x = first;
    for (; x + 8 <= end; x += 8) {
        kes_lanes s[4];
        kes_split_totals(sums + x, s);
        const kes_lanes m[3] = { s[0] >> 3, s[1] >> 3, s[2] >> 3 };
        // The shift by 6 comes before the factor 729 so that the product fits 31 bits (at most
        // 1619856954). Rounding can take a flat window below zero: three channels of 1 give (24786
        // - 24843) >> 15 = -1, hence the clamp.
        const kes_lanes index = (((s[3] >> 6) * 729) - m[0] * m[0] - m[1] * m[1] - m[2] * m[2]) >> 15;
        kes_lanes k;
        for (int i = 0; i < 8; ++i) k[i] = spread[std::clamp(index[i], 0, kSpreadEntries - 1)];
        kes_lanes p[3];
        kes_split_pixels(row + 4 * x, p);
        // The ramp's quotient in float lanes: its numerator stays below 2^24, where a quotient of integers
        // correctly rounded lies below the next integer, so dropping the fraction gives the integer quotient.
        for (int c = 0; c < 3; ++c) {
            const kes_lanes v = (p[c] * 729) >> 3;
            const kes_lanes t = ((m[c] * k) >> 10) - 11;
            const kes_lanes white = v >= m[c], black = v <= t;
            const kes_lanes ramp = ~(white | black);
            p[c] = white & 255;
            if (kes_all(~ramp)) continue;
            const Floats numerator = __builtin_convertvector(ramp ? (v - t) * 255 : 0, Floats);
            const Floats denominator = __builtin_convertvector(ramp ? m[c] - t : 1, Floats);
            const kes_lanes quotient = __builtin_convertvector(numerator / denominator, kes_lanes);
            p[c] = ramp ? quotient : p[c];
        }
        kes_join_pixels(p, row + 4 * x);
    }
    for (std::uint8_t* p = row + 4 * x; x < end; ++x, p += 4) {
        const kes_window_totals& s = sums[x];
        int m0 = s[0] >> 3, m1 = s[1] >> 3, m2 = s[2] >> 3;
        int index = (((s[3] >> 6) * 729) - m0 * m0 - m1 * m1 - m2 * m2) >> 15;
        int k = spread[std::clamp(index, 0, kSpreadEntries - 1)];
        p[0] = thresholded(p[0], m0, k);
        p[1] = thresholded(p[1], m1, k);
        p[2] = thresholded(p[2], m2, k);
        p[3] = 255;
    }
}

}  // namespace

void kes_whiten_local_threshold(kes_image_struct* image) { kes_whiten_local_threshold_body(image); }

void kes_whiten_local_threshold_body(kes_image_struct* image) {
    if (!kes_require_rgba(image) || image->width <= 2 * kWindowRadius || image->height <= 2 * kWindowRadius) return;
    // The result can be ignored: false means that no row was emitted, so the image is still as it
    // was.
    kes_window_sums<kes_window_totals>(
        image->width, image->height, { kWindowRadius, kWindowRadius, kWindowRadius, kWindowRadius },
        [&](int y, kes_window_totals* out) { kes_read_colour_sums(image, y, out); },
        [&](int y, const kes_window_totals* sums, int first, int end) {
            thresholdRow(image, y, sums, first, end);
        });
}
