#pragma once
// Sums of a per-pixel quantity over a window around every pixel, in one pass down the image with running
// sums (constant work per pixel whatever the window), coordinates outside the image replaced by the
// nearest edge. Tall pictures are cut into bands of rows that the global queue's workers sum at the same
// time; the caller's thread takes the first band and returns when all are done. Used by the filters.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "imaging/kes_image.h"

// The window of pixel (x, y): columns x - left .. x + right, rows y - up .. y + down.
struct kes_window {
    int left{0};
    int right{0};
    int up{0};
    int down{0};
};

// Running totals of a window: lanes 0 .. 2 one per colour channel, lane 3 one more quantity (the squared
// channels or the weights, as the filter needs). A vector of the compiler's, so that adding a pixel's
// quantities is one instruction where the processor has such instructions, and four where it has not.
using kes_window_totals = std::int32_t __attribute__((vector_size(16)));

// Marks a row function that the compiler also builds for AVX2, the faster one chosen when the program
// loads on a processor that has it; everywhere else the function is built once for the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define KES_ROW_FUNCTION __attribute__((target_clones("avx2", "default")))
#else
#define KES_ROW_FUNCTION
#endif

// Eight lanes of the compiler's: one instruction on AVX2, two on the baseline's 16-byte registers.
using kes_lanes = std::int32_t __attribute__((vector_size(32)));
using kes_pixel_words = std::uint32_t __attribute__((vector_size(32)));

// The same for memory without the vector's alignment.
using kes_lanes_unaligned = std::int32_t __attribute__((vector_size(32), aligned(4), may_alias));
using kes_pixel_words_unaligned = std::uint32_t __attribute__((vector_size(32), aligned(1), may_alias));

// The sums of eight consecutive pixels, totals[0 .. 7], as one lane vector per quantity.
inline void kes_split_totals(const kes_window_totals* totals, kes_lanes planes[4]) {
    const auto* v = reinterpret_cast<const kes_lanes_unaligned*>(totals);
    const kes_lanes low0 = __builtin_shufflevector(v[0], v[1], 0, 4, 8, 12, 1, 5, 9, 13);
    const kes_lanes high0 = __builtin_shufflevector(v[0], v[1], 2, 6, 10, 14, 3, 7, 11, 15);
    const kes_lanes low1 = __builtin_shufflevector(v[2], v[3], 0, 4, 8, 12, 1, 5, 9, 13);
    const kes_lanes high1 = __builtin_shufflevector(v[2], v[3], 2, 6, 10, 14, 3, 7, 11, 15);
    planes[0] = __builtin_shufflevector(low0, low1, 0, 1, 2, 3, 8, 9, 10, 11);
    planes[1] = __builtin_shufflevector(low0, low1, 4, 5, 6, 7, 12, 13, 14, 15);
    planes[2] = __builtin_shufflevector(high0, high1, 0, 1, 2, 3, 8, 9, 10, 11);
    planes[3] = __builtin_shufflevector(high0, high1, 4, 5, 6, 7, 12, 13, 14, 15);
}

// The reverse: one lane vector per quantity back to the totals of eight pixels.
inline void kes_join_totals(const kes_lanes planes[4], kes_window_totals* totals) {
    const kes_lanes a = __builtin_shufflevector(planes[0], planes[1], 0, 8, 1, 9, 2, 10, 3, 11);
    const kes_lanes b = __builtin_shufflevector(planes[2], planes[3], 0, 8, 1, 9, 2, 10, 3, 11);
    const kes_lanes c = __builtin_shufflevector(planes[0], planes[1], 4, 12, 5, 13, 6, 14, 7, 15);
    const kes_lanes d = __builtin_shufflevector(planes[2], planes[3], 4, 12, 5, 13, 6, 14, 7, 15);
    auto* v = reinterpret_cast<kes_lanes_unaligned*>(totals);
    v[0] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11);
    v[1] = __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15);
    v[2] = __builtin_shufflevector(c, d, 0, 1, 8, 9, 2, 3, 10, 11);
    v[3] = __builtin_shufflevector(c, d, 4, 5, 12, 13, 6, 7, 14, 15);
}

// The pixel helpers below take channel c of a pixel read as a 32-bit word at bit 8 * c.
static_assert(std::endian::native == std::endian::little, "pixel words are read as little-endian");

// Eight pixels' bytes as one lane vector per channel.
inline void kes_split_pixels(const std::uint8_t* pixels, kes_lanes channels[3]) {
    const kes_pixel_words words = *reinterpret_cast<const kes_pixel_words_unaligned*>(pixels);
    channels[0] = kes_lanes(words & 0xff);
    channels[1] = kes_lanes((words >> 8) & 0xff);
    channels[2] = kes_lanes((words >> 16) & 0xff);
}

// Eight pixels from their channels' low bytes, alpha 255.
inline void kes_join_pixels(const kes_lanes channels[3], std::uint8_t* pixels) {
    *reinterpret_cast<kes_pixel_words_unaligned*>(pixels) =
        kes_pixel_words(channels[0] & 0xff) | kes_pixel_words(channels[1] & 0xff) << 8 |
        kes_pixel_words(channels[2] & 0xff) << 16 | 0xff000000u;
}

// True when every lane of the comparison's result is true.
inline bool kes_all(kes_lanes mask) {
    std::uint64_t parts[4];
    std::memcpy(parts, &mask, sizeof parts);
    return (parts[0] & parts[1] & parts[2] & parts[3]) == ~std::uint64_t{ 0 };
}

// Writes "Wrong pixel format\n" unless the record is 'RGBA'; a null record is refused silently.
bool kes_require_rgba(const kes_image_struct* image);

inline std::uint8_t* kes_row(const kes_image_struct* image, int y) {
    return image->data + static_cast<std::size_t>(y) * image->bytesPerRow;
}

// Each pixel of row y of an 'RGBA' record as its channels and the sum of their squares.
void kes_read_colour_sums(const kes_image_struct* image, int y, kes_window_totals* out);

// How many bands rows are cut into: one for each processor this thread may run on, each band at least
// minimumRows high.
int kes_band_count(int rows, int minimumRows);
// Runs work(band) for band = 0 .. count - 1, the first on the calling thread and the others on the global
// queue's workers at low priority, and returns when all have run.
void kes_run_bands(int count, const std::function<void(int band)>& work);
// Runs rows(first, end) over bands of the rows 0 .. height - 1 that together cover each row once.
void kes_for_rows(int height, int minimumRows, const std::function<void(int first, int end)>& rows);

// readRow(y, Sums* out) gives the quantities of input row y, width of them. emitRow(y, const Sums* sums)
// gets the window sums of every pixel of row y, for every y = 0 .. height - 1: in order within a band, the
// bands at the same time on different threads. Before any row is emitted, every input row is read that
// will be needed after it may have been overwritten, so emitRow may overwrite row y of the input (and
// nothing else). An emitRow(y, const Sums* sums, int first, int end) is given the row in stretches of
// columns first .. end - 1 instead, and may overwrite those columns of row y. Both must be safe to call for
// different rows at once. Answers false, having emitted nothing, when the working memory cannot be had.
template <typename Sums, typename ReadRow, typename EmitRow>
bool kes_window_sums(int width, int height, kes_window window, ReadRow readRow, EmitRow emitRow) {
    if (width < 1 || height < 1) return true;
    // An emitRow that takes stretches is called for kStretch columns at a time (a multiple of 8) just
    // before the totals of those columns move on to the next row.
    constexpr bool kChunked = std::is_invocable_v<EmitRow&, int, const Sums*, int, int>;
    constexpr int kStretch = 256;
    const int rows = window.up + window.down + 1;
    const int padded = width + window.left + window.right + 1;
    auto edge = [height](int y) { return std::clamp(y, 0, height - 1); };

    // One band's rows first .. end - 1, with the quantities of the rows outside it that its windows reach,
    // read before any band writes.
    struct Band {
        int first{ 0 }, end{ 0 };
        int aboveFirst{ 0 }, belowEnd{ 0 };
        std::vector<Sums> above, below;
        std::vector<Sums> pixels, totals, store;
        // The horizontal sums of the rows in the window, row y in ring[y % rows], and one spare row.
        std::vector<Sums*> ring;
        Sums* spare{ nullptr };
    };
    const int count = kes_band_count(height, std::max(128, 4 * rows));
    std::vector<Band> bands(count);
    for (int b = 0; b < count; ++b) {
        bands[b].first = static_cast<int>(static_cast<std::int64_t>(height) * b / count);
        bands[b].end = static_cast<int>(static_cast<std::int64_t>(height) * (b + 1) / count);
    }

    // All working memory is had here, on the calling thread, so that it comes from and goes back to
    // this thread's heap whichever workers sum the bands.
    try {
        for (Band& band : bands) {
            band.aboveFirst = std::max(0, band.first - window.up);
            band.belowEnd = std::min(height, band.end + window.down);
            band.above.resize(static_cast<std::size_t>(band.first - band.aboveFirst) * width);
            band.below.resize(static_cast<std::size_t>(band.belowEnd - band.end) * width);
            band.pixels.resize(padded);
            band.totals.resize(width);
            band.store.resize(static_cast<std::size_t>(rows + 1) * width);
            band.ring.resize(rows);
            for (int i = 0; i < rows; ++i)
                band.ring[i] = band.store.data() + static_cast<std::size_t>(i) * width;
            band.spare = band.store.data() + static_cast<std::size_t>(rows) * width;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto prepare = [&](int b) {
        Band& band = bands[b];
        for (int y = band.aboveFirst; y < band.first; ++y)
            readRow(y, band.above.data() + static_cast<std::size_t>(y - band.aboveFirst) * width);
        for (int y = band.end; y < band.belowEnd; ++y)
            readRow(y, band.below.data() + static_cast<std::size_t>(y - band.end) * width);
    };

    auto run = [&](int b) {
        Band& band = bands[b];
        Sums* const pixels = band.pixels.data();
        Sums* const totals = band.totals.data();
        auto slot = [&](int y) { return band.ring[y % rows]; };
        // Emits row y over columns first .. end - 1, whichever form emitRow takes.
        auto emit = [&](int y, int first, int end) {
            if constexpr (kChunked)
                emitRow(y, static_cast<const Sums*>(totals), first, end);
            else
                emitRow(y, static_cast<const Sums*>(totals));
        };
        // The window sums along row y into out: the row padded with its edge pixels, then one pixel in and
        // one out per step. With leaving, the totals also trade that row's sums for these as they are made,
        // a stretch of columns at a time, and with emitting at least 0 that row is emitted over each stretch
        // just before, so that the totals are still in the cache.
        auto horizontal = [&](int y, Sums* out, const Sums* leaving, int emitting) {
            const int columns = width;
            Sums* row = pixels + window.left;
            if (y >= band.first && y < band.end) {
                readRow(y, row);
            } else {
                const Sums* kept =
                    y < band.first
                        ? band.above.data() + static_cast<std::size_t>(y - band.aboveFirst) * columns
                        : band.below.data() + static_cast<std::size_t>(y - band.end) * columns;
                std::copy(kept, kept + columns, row);
            }
            std::fill(pixels, row, row[0]);
            std::fill(row + columns, pixels + padded, row[columns - 1]);
            // Local copies, which the stores below cannot be taken to change.
            const Sums* const padding = pixels;
            Sums* const sums = totals;
            Sums sum{};
            for (int i = 0; i <= window.left + window.right; ++i) sum += padding[i];
            const Sums* entering = padding + window.left + window.right + 1;
            for (int stretch = 0; stretch < columns; stretch += kStretch) {
                const int end = std::min(columns, stretch + kStretch);
                if (emitting >= 0) emit(emitting, stretch, end);
                for (int x = stretch; x < end; ++x) {
                    out[x] = sum;
                    if (leaving) {
                        sums[x] -= leaving[x];
                        sums[x] += sum;
                    }
                    if (x == columns - 1) break;
                    // Out before in: a sum near the top of its range never passes it on the way.
                    sum -= padding[x];
                    sum += entering[x];
                }
            }
        };

        const int first = band.first;
        for (int y = edge(first - window.up); y <= edge(first + window.down); ++y)
            horizontal(y, slot(y), nullptr, -1);
        std::fill(totals, totals + width, Sums{});
        for (int i = -window.up; i <= window.down; ++i) {
            const Sums* row = slot(edge(first + i));
            for (int x = 0; x < width; ++x) totals[x] += row[x];
        }
        for (int y = first; y < band.end; ++y) {
            const Sums* leaving = slot(edge(y - window.up));
            const int entering = y + window.down + 1;
            const bool inside = entering < height && y < band.end - 1;
            // A new row takes the ring slot of the row that leaves (or of none, near the top edge) once
            // that row has been taken off the totals.
            if (inside) {
                if (!kChunked) emit(y, 0, width);
                horizontal(entering, band.spare, leaving, kChunked ? y : -1);
                std::swap(band.ring[entering % rows], band.spare);
                continue;
            }
            emit(y, 0, width);
            if (y == band.end - 1) break;
            const Sums* added = slot(height - 1);
            for (int x = 0; x < width; ++x) {
                totals[x] -= leaving[x];
                totals[x] += added[x];
            }
        }
    };

    kes_run_bands(count, prepare);
    kes_run_bands(count, run);
    return true;
}
