#pragma once
// Sums of a per-pixel quantity over a window around every pixel, in one pass down the image with running
// sums (constant work per pixel whatever the window), coordinates outside the image replaced by the
// nearest edge. Used by the filters; runs on the caller's thread.

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "imaging/kes_image.h"

// The window of pixel (x, y): columns x - left .. x + right, rows y - up .. y + down.
struct kes_window {
    int left{0};
    int right{0};
    int up{0};
    int down{0};
};

// Running totals of a window: one per colour channel and one more (the squared channels or the weights,
// as the filter needs).
struct kes_window_totals {
    std::int32_t channel[3]{};
    std::int32_t extra{0};

    kes_window_totals& operator+=(const kes_window_totals& o) {
        for (int c = 0; c < 3; ++c) channel[c] += o.channel[c];
        extra += o.extra;
        return *this;
    }
    kes_window_totals& operator-=(const kes_window_totals& o) {
        for (int c = 0; c < 3; ++c) channel[c] -= o.channel[c];
        extra -= o.extra;
        return *this;
    }
};

// Writes "Wrong pixel format\n" unless the record is 'RGBA'; a null record is refused silently.
bool kes_require_rgba(const kes_image_struct* image);

inline std::uint8_t* kes_row(const kes_image_struct* image, int y) {
    return image->data + static_cast<std::size_t>(y) * image->bytesPerRow;
}

// Each pixel of row y of an 'RGBA' record as its channels and the sum of their squares.
void kes_read_colour_sums(const kes_image_struct* image, int y, kes_window_totals* out);

// readRow(y, Sums* out) gives the quantities of input row y, width of them. emitRow(y, const Sums* sums)
// gets the window sums of every pixel of row y, for y = 0 .. height - 1 in order; input rows below
// y + window.down have not been read yet, and row y itself was read, so emitRow may overwrite row y of
// the input. Answers false, having emitted nothing, when the working memory cannot be had.
template <typename Sums, typename ReadRow, typename EmitRow>
bool kes_window_sums(int width, int height, kes_window window, ReadRow readRow, EmitRow emitRow) {
    if (width < 1 || height < 1) return true;
    const int rows = window.up + window.down + 1;
    std::vector<Sums> pixels, ring, totals;
    try {
        pixels.resize(width);
        ring.resize(static_cast<std::size_t>(rows) * width);
        totals.resize(width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % rows) * width; };
    auto edge = [](int v, int size) { return std::clamp(v, 0, size - 1); };
    auto readHorizontal = [&](int y) {
        readRow(y, pixels.data());
        Sums* out = slot(y);
        Sums sum{};
        for (int i = -window.left; i <= window.right; ++i) sum += pixels[edge(i, width)];
        for (int x = 0; x < width; ++x) {
            out[x] = sum;
            sum += pixels[std::min(x + window.right + 1, width - 1)];
            sum -= pixels[std::max(x - window.left, 0)];
        }
    };
    auto addRow = [&](int y, bool subtract) {
        const Sums* row = slot(y);
        for (int x = 0; x < width; ++x) subtract ? totals[x] -= row[x] : totals[x] += row[x];
    };

    for (int y = 0; y <= std::min(window.down, height - 1); ++y) readHorizontal(y);
    for (int i = -window.up; i <= window.down; ++i) addRow(edge(i, height), false);
    for (int y = 0; y < height; ++y) {
        emitRow(y, static_cast<const Sums*>(totals.data()));
        if (y == height - 1) break;
        // The leaving row goes before the entering row may take its ring slot.
        addRow(edge(y - window.up, height), true);
        int entering = y + window.down + 1;
        if (entering < height) readHorizontal(entering);
        addRow(edge(entering, height), false);
    }
    return true;
}
