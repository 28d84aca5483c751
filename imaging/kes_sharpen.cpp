#include "imaging/kes_sharpen.h"

#include <algorithm>
#include <array>

#include "imaging/kes_window_sums.h"

namespace {

constexpr int kRadius = 4;
constexpr int kArea = 81;
// s / 81 == (s * kMeanFactor) >> kMeanShift for every s from 0 to 81 * 255.
constexpr int kMeanFactor = 12946;
constexpr int kMeanShift = 20;

// 16.16 weights by scaled variance: a pull towards the mean that falls to 0 at 90, then a darkening; 0
// beyond, where the darkening is by a fixed share.
std::array<int, 201> weightTable() {
    std::array<int, 201> table{};
    for (int i = 0; i < 200; ++i) {
        if (i < 25) {
            table[i] = 65536 / kArea;
        } else if (i <= 90) {
            table[i] = static_cast<int>(65536 * (1 + (i - 25) / -65.0) / kArea);
        } else {
            table[i] = static_cast<int>(65536 * (-0.015625) * (i - 90) / 110);
        }
    }
    return table;
}

void sharpenPixel(std::uint8_t* p, const kes_window_totals& s, const std::array<int, 201>& weights) {
    const kes_window_totals& sums = s;
    const int v = kArea * s[3] - sums[0] * sums[0] - sums[1] * sums[1] - sums[2] * sums[2];
    const int index = v >> 14;
    p[3] = 255;
    if (index <= 24) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(sums[c] / kArea);
        return;
    }
    int d[3];
    for (int c = 0; c < 3; ++c) d[c] = sums[c] - kArea * p[c];
    const int k = index <= 199 ? weights[index] : 0;
    if (k >= 1) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] + ((k * d[c]) >> 16));
    } else if (d[0] >= 1 && d[1] >= 1 && d[2] >= 1) {
        // Darker than the surroundings in every channel: print, made darker still.
        for (int c = 0; c < 3; ++c) {
            int amount = index <= 199 ? ((-k) * d[c]) >> 16 : d[c] >> 6;
            p[c] = static_cast<std::uint8_t>(std::max(0, p[c] - amount));
        }
    }
}

// Columns first .. end - 1 of a row from their window sums, eight at a time in lanes with the arithmetic of
// sharpenPixel (a mean by 81 as a multiply and shift, exact for every sum of 81 bytes), the rest one by one.
KES_ROW_FUNCTION void sharpenRow(std::uint8_t* row, const kes_window_totals* sums, int first, int end,
                                 const std::array<int, 201>& weights) {
    int x = first;
    for (; x + 8 <= end; x += 8) {
        kes_lanes s[4];
        kes_split_totals(sums + x, s);
        const kes_lanes index = (kArea * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2]) >> 14;
        kes_lanes p[3];
        kes_split_pixels(row + 4 * x, p);
        const kes_lanes flat = index <= 24;
        kes_lanes out[3];
        // Paper is flat all along most rows: the means alone then.
        const bool allFlat = kes_all(flat);
        if (allFlat) {
            for (int c = 0; c < 3; ++c) out[c] = (s[c] * kMeanFactor) >> kMeanShift;
        } else {
            kes_lanes k;
            for (int i = 0; i < 8; ++i) k[i] = weights[std::min(index[i], 200)];
            kes_lanes d[3];
            for (int c = 0; c < 3; ++c) d[c] = s[c] - kArea * p[c];
            const kes_lanes darker = (d[0] >= 1) & (d[1] >= 1) & (d[2] >= 1);
            const kes_lanes weighted = index <= 199;
            for (int c = 0; c < 3; ++c) {
                const kes_lanes mean = (s[c] * kMeanFactor) >> kMeanShift;
                const kes_lanes pulled = p[c] + ((k * d[c]) >> 16);
                const kes_lanes amount = weighted ? ((-k) * d[c]) >> 16 : d[c] >> 6;
                kes_lanes darkened = p[c] - amount;
                darkened = darkened > 0 ? darkened : 0;
                out[c] = flat ? mean : k >= 1 ? pulled : darker ? darkened : p[c];
            }
        }
        kes_join_pixels(out, row + 4 * x);
    }
    for (std::uint8_t* p = row + 4 * x; x < end; ++x, p += 4) sharpenPixel(p, sums[x], weights);
}

}  // namespace

void kes_sharpen(kes_image_struct* image) { kes_sharpen_body(image); }

void kes_sharpen_body(kes_image_struct* image) {
    if (!kes_require_rgba(image) || image->width <= 2 * kRadius || image->height <= 2 * kRadius) return;
    const std::array<int, 201> weights = weightTable();
    kes_window_sums<kes_window_totals>(
        image->width, image->height, { kRadius, kRadius, kRadius, kRadius },
        [&](int y, kes_window_totals* out) { kes_read_colour_sums(image, y, out); },
        [&](int y, const kes_window_totals* sums, int first, int end) {
            sharpenRow(kes_row(image, y), sums, first, end, weights);
        });
}
