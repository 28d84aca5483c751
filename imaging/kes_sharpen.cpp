#include "imaging/kes_sharpen.h"

#include <algorithm>
#include <array>

#include "imaging/kes_window_sums.h"

namespace {

constexpr int kRadius = 4;
constexpr int kArea = 81;

// 16.16 weights by scaled variance: a pull towards the mean that falls to 0 at 90, then a darkening.
std::array<int, 200> weightTable() {
    std::array<int, 200> table{};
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

void sharpenPixel(std::uint8_t* p, const kes_window_totals& s, const std::array<int, 200>& weights) {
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

}  // namespace

void kes_sharpen(kes_image_struct* image) { kes_sharpen_body(image); }

void kes_sharpen_body(kes_image_struct* image) {
    if (!kes_require_rgba(image) || image->width <= 2 * kRadius || image->height <= 2 * kRadius) return;
    const std::array<int, 200> weights = weightTable();
    kes_window_sums<kes_window_totals>(
        image->width, image->height, {kRadius, kRadius, kRadius, kRadius},
        [&](int y, kes_window_totals* out) { kes_read_colour_sums(image, y, out); },
        [&](int y, const kes_window_totals* sums) {
            std::uint8_t* p = kes_row(image, y);
            for (int x = 0; x < image->width; ++x, p += 4) sharpenPixel(p, sums[x], weights);
        });
}
