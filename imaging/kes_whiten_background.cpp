#include "imaging/kes_whiten_background.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/kes_window_sums.h"

namespace {

// The alpha byte of a pixel read as one 32-bit word.
constexpr std::uint32_t kOpaque = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;

bool hasPixels(const kes_image_struct* image) { return image->width > 0 && image->height > 0; }

// Output row y of the reduction by s = 2^exponent: each channel of a block summed row by row into one
// counter per output pixel, then divided by the block's pixel count (by shifting for a full block).
void averageRow(const kes_image_struct* image, kes_image_struct* half, int y, int s, int exponent,
                std::vector<int>& sums) {
    const int y0 = y * s, y1 = std::min(y0 + s, image->height), w = half->width;
    std::fill(sums.begin(), sums.end(), 0);
    for (int row = y0; row < y1; ++row) {
        const std::uint8_t* p = kes_row(image, row);
        int* sum = sums.data();
        for (int x = 0, column = 0; x < w; ++x, sum += 3) {
            const int end = std::min(column + s, image->width);
            for (; column < end; ++column, p += 4) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
        }
    }
    std::uint8_t* out = kes_row(half, y);
    const int rows = y1 - y0;
    for (int x = 0; x < w; ++x, out += 4) {
        const int count = (std::min(x * s + s, image->width) - x * s) * rows;
        for (int c = 0; c < 3; ++c) {
            const int sum = sums[3 * x + c];
            out[c] = static_cast<std::uint8_t>(count == s * s ? sum >> (2 * exponent) : sum / count);
        }
        out[3] = 255;
    }
}

// Each channel becomes 128 + ((c - b) >> 1) = (c + (255 - b) + 1) >> 1: the rounded average of the channel
// and the background's complement, four bytes of a word at a time and eight words at a time.
KES_ROW_FUNCTION void subtractRow(std::uint8_t* row, const std::uint32_t* complement, int width) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        auto* pixels = reinterpret_cast<kes_pixel_words_unaligned*>(row + 4 * x);
        const kes_pixel_words pixel = *pixels;
        const kes_pixel_words other = *reinterpret_cast<const kes_pixel_words_unaligned*>(complement + x);
        *pixels = ((pixel | other) - (((pixel ^ other) & 0xfefefefeu) >> 1)) | kOpaque;
    }
    for (; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        const std::uint32_t other = complement[x];
        pixel = ((pixel | other) - (((pixel ^ other) & 0xfefefefeu) >> 1)) | kOpaque;
        std::memcpy(row + 4 * x, &pixel, 4);
    }
}

// Output row y of the reduction by 2 when both its input rows exist: the channels of a 2 x 2 block summed
// in the 16-bit halves of a word (channels 0 and 2 in one, 1 and alpha in the other), eight output pixels
// at a time; a last column of one pixel is halved by division as averageRow does.
KES_ROW_FUNCTION void halveRow(const kes_image_struct* image, kes_image_struct* half, int y) {
    const std::uint8_t* upper = kes_row(image, 2 * y);
    const std::uint8_t* lower = kes_row(image, 2 * y + 1);
    std::uint8_t* out = kes_row(half, y);
    const int blocks = image->width / 2;
    constexpr std::uint32_t kPairs = 0x00ff00ffu;
    int x = 0;
    for (; x + 8 <= blocks; x += 8) {
        const auto* a = reinterpret_cast<const kes_pixel_words_unaligned*>(upper + 8 * x);
        const auto* b = reinterpret_cast<const kes_pixel_words_unaligned*>(lower + 8 * x);
        const kes_pixel_words a0 = a[0], a1 = a[1], b0 = b[0], b1 = b[1];
        const kes_pixel_words words[4] = { __builtin_shufflevector(a0, a1, 0, 2, 4, 6, 8, 10, 12, 14),
                                           __builtin_shufflevector(a0, a1, 1, 3, 5, 7, 9, 11, 13, 15),
                                           __builtin_shufflevector(b0, b1, 0, 2, 4, 6, 8, 10, 12, 14),
                                           __builtin_shufflevector(b0, b1, 1, 3, 5, 7, 9, 11, 13, 15) };
        kes_pixel_words outer = words[0] & kPairs, middle = (words[0] >> 8) & kPairs;
        for (int i = 1; i < 4; ++i) {
            outer += words[i] & kPairs;
            middle += (words[i] >> 8) & kPairs;
        }
        *reinterpret_cast<kes_pixel_words_unaligned*>(out + 4 * x) =
            ((outer >> 2) & kPairs) | ((middle >> 2) & 0xffu) << 8 | 0xff000000u;
    }
    for (; x < blocks; ++x) {
        const std::uint8_t* a = upper + 8 * x;
        const std::uint8_t* b = lower + 8 * x;
        for (int c = 0; c < 3; ++c)
            out[4 * x + c] = static_cast<std::uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
        out[4 * x + 3] = 255;
    }
    if (blocks < half->width) {
        const std::uint8_t* a = upper + 8 * x;
        const std::uint8_t* b = lower + 8 * x;
        for (int c = 0; c < 3; ++c) out[4 * x + c] = static_cast<std::uint8_t>((a[c] + b[c]) / 2);
        out[4 * x + 3] = 255;
    }
}

// The scaled colour variance of each pixel of a row from its window sums. Up to 104 pixels a window every
// term stays below 2^31 (104² · 3 · 255² < 2^31, and the variance is never negative), so eight pixels go
// at a time in 32-bit lanes; larger windows take 64 bits one pixel at a time.
KES_ROW_FUNCTION void varianceRow(std::int32_t* out, const kes_window_totals* sums, int width,
                                  std::int64_t area, int shift) {
    int x = 0;
    if (area <= 104) {
        const auto n = static_cast<std::int32_t>(area);
        for (; x + 8 <= width; x += 8) {
            kes_lanes s[4];
            kes_split_totals(sums + x, s);
            *reinterpret_cast<kes_lanes_unaligned*>(out + x) =
                (n * s[3] - s[0] * s[0] - s[1] * s[1] - s[2] * s[2]) >> shift;
        }
    }
    for (; x < width; ++x) {
        const kes_window_totals& s = sums[x];
        std::int64_t s0 = s[0], s1 = s[1], s2 = s[2];
        out[x] = static_cast<std::int32_t>((area * s[3] - s0 * s0 - s1 * s1 - s2 * s2) >> shift);
    }
}

int halvings(std::int64_t u) {
    int shift = 0;
    for (; u > 1; u /= 2) ++shift;
    return shift;
}

// Weights m, or the ceiling of m / v; the answer is false when K leaves no room for the weighted sums.
bool weightsFromMap(std::int32_t* map, std::size_t count, int K) {
    if (K < 1 || static_cast<std::int64_t>(K) * K * 255 > 2147483647) return false;
    const unsigned m = 2147483647u / static_cast<unsigned>(K * K * 255);
    for (std::size_t i = 0; i < count; ++i) {
        // The map of kes_local_variance_map is never negative; anything else counts as flat.
        map[i] = map[i] <= 0 ? static_cast<std::int32_t>(m) : static_cast<std::int32_t>((m - 1) / map[i] + 1);
    }
    return true;
}

// Each pixel of a row the quotients of its weighted sums by its total weight, eight pixels at a time in
// double lanes: a quotient of integers below 2^53 correctly rounded lies below the next integer, so
// dropping its fraction gives the integer quotient exactly.
KES_ROW_FUNCTION void weightedMeanRow(std::uint8_t* row, const kes_window_totals* sums, int width) {
    using Quarter = std::int32_t __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(32)));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        kes_lanes s[4];
        kes_split_totals(sums + x, s);
        kes_lanes means[3];
        for (int part = 0; part < 2; ++part) {
            auto quarter = [&](const kes_lanes& lanes) {
                return part == 0 ? Quarter(__builtin_shufflevector(lanes, lanes, 0, 1, 2, 3))
                                 : Quarter(__builtin_shufflevector(lanes, lanes, 4, 5, 6, 7));
            };
            const Doubles weight = __builtin_convertvector(quarter(s[3]), Doubles);
            for (int c = 0; c < 3; ++c) {
                const Quarter mean = __builtin_convertvector(
                    __builtin_convertvector(quarter(s[c]), Doubles) / weight, Quarter);
                for (int i = 0; i < 4; ++i) means[c][4 * part + i] = mean[i];
            }
        }
        kes_join_pixels(means, row + 4 * x);
    }
    for (std::uint8_t* p = row + 4 * x; x < width; ++x, p += 4) {
        const kes_window_totals& s = sums[x];
        p[0] = static_cast<std::uint8_t>(s[0] / s[3]);
        p[1] = static_cast<std::uint8_t>(s[1] / s[3]);
        p[2] = static_cast<std::uint8_t>(s[2] / s[3]);
        p[3] = 255;
    }
}

bool weightedBackground(kes_image_struct* image, std::int32_t* map, int K) {
    if (!kes_require_rgba(image) || !map || !hasPixels(image)) return false;
    const int w = image->width;
    if (!weightsFromMap(map, static_cast<std::size_t>(w) * image->height, K)) return false;
    const int d = (K + 1) / 2;
    return kes_window_sums<kes_window_totals>(
        w, image->height, { d - 1, K - d, K - d, d - 1 },
        [&](int y, kes_window_totals* out) {
            const std::uint8_t* p = kes_row(image, y);
            const std::int32_t* weight = map + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x, p += 4)
                out[x] = kes_window_totals{ weight[x] * p[0], weight[x] * p[1], weight[x] * p[2], weight[x] };
        },
        [&](int y, const kes_window_totals* sums) { weightedMeanRow(kes_row(image, y), sums, w); });
}

}  // namespace

kes_image_struct* kes_downsample_half(const kes_image_struct* image, int exponent) {
    if (exponent < 0 || exponent > 8) return nullptr;
    if (!kes_require_rgba(image) || !hasPixels(image)) return nullptr;
    const int s = 1 << exponent;
    kes_image_struct* half = kes_image_create_rgba((image->width - 1) / s + 1, (image->height - 1) / s + 1);
    if (!half) {
        std::fputs("Memory allocation failed\n", stderr);
        return nullptr;
    }
    kes_for_rows(half->height, 64, [&](int first, int end) {
        std::vector<int> sums(3 * static_cast<std::size_t>(half->width));
        for (int y = first; y < end; ++y) {
            if (exponent == 1 && 2 * y + 1 < image->height)
                halveRow(image, half, y);
            else
                averageRow(image, half, y, s, exponent, sums);
        }
    });
    return half;
}

std::int32_t* kes_local_variance_map(const kes_image_struct* image, int a, int b, int c) {
    if (!kes_require_rgba(image) || !hasPixels(image) || a < 1 || b < 1) return nullptr;
    const int w = image->width;
    std::unique_ptr<std::int32_t[], decltype(&kes_map_release)> map(
        kes_map_create(static_cast<std::size_t>(w) * image->height), kes_map_release);
    if (!map) return nullptr;
    const std::int64_t area = static_cast<std::int64_t>(a) * b;
    const int shift = halvings(area * area * c * 3);
    const int p = (a + 1) / 2, q = (b + 1) / 2;
    bool done = kes_window_sums<kes_window_totals>(
        w, image->height, { p - 1, a - p, b - q, q - 1 },
        [&](int y, kes_window_totals* out) { kes_read_colour_sums(image, y, out); },
        [&](int y, const kes_window_totals* sums) {
            varianceRow(map.get() + static_cast<std::size_t>(y) * w, sums, w, area, shift);
        });
    return done ? map.release() : nullptr;
}

void kes_variance_weighted_background(kes_image_struct* image, std::int32_t* map, int K) {
    weightedBackground(image, map, K);
}

void kes_subtract_background(kes_image_struct* image, const kes_image_struct* background) {
    if (!kes_require_rgba(image) || !kes_require_rgba(background) || !hasPixels(background)) return;
    const int t = (image->width - 1) / background->width + 1;
    kes_for_rows(image->height, 64, [&](int first, int end) {
        // The background row is spread out to the image's columns (column x uses min(x / t, width - 1))
        // and complemented once per background row.
        const int width = image->width, backgroundWidth = background->width;
        std::vector<std::uint32_t> complement(static_cast<std::size_t>(width));
        int spreadRow = -1;
        for (int y = first; y < end; ++y) {
            const int backgroundRow = std::min(y / t, background->height - 1);
            if (backgroundRow != spreadRow) {
                const std::uint8_t* b = kes_row(background, backgroundRow);
                for (int x = 0, column = 0; x < width; ++column) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, b + 4 * std::min(column, backgroundWidth - 1), 4);
                    for (const int blockEnd = std::min(x + t, width); x < blockEnd; ++x)
                        complement[x] = ~pixel;
                }
                spreadRow = backgroundRow;
            }
            subtractRow(kes_row(image, y), complement.data(), width);
        }
    });
}

void kes_whiten_background(kes_image_struct* image) {
    if (!kes_require_rgba(image)) return;
    kes_image_struct* half = kes_downsample_half(image, 1);
    if (!half) return;
    std::int32_t* map = kes_local_variance_map(half, 16, 5, 12);
    if (map && weightedBackground(half, map, 40)) kes_subtract_background(image, half);
    kes_map_release(map);
    kes_image_delete(half);
}
