#include "imaging/EdgeScanLine.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace folivan {

namespace {

constexpr int kWindow = 32;
// The centre window's variance is set against the windows that end just before a boundary and start
// just after it; past this ratio the boundary counts as a clean step anyway.
constexpr float kMaximumRatio = 100.0f;

int squares(const std::uint8_t* pixel) {
    return pixel[0] * pixel[0] + pixel[1] * pixel[1] + pixel[2] * pixel[2];
}

}  // namespace

EdgeScanLine::EdgeScanLine(int half)
    : m_half(half),
      m_count(half + kWindow + 1),
      m_windows(new (std::nothrow) Window[static_cast<std::size_t>(half + kWindow + 1)]) {}

void EdgeScanLine::scan(const std::uint8_t* first, std::ptrdiff_t step,
                        const std::function<void(int index, int value)>& found) {
    computeWindows(first, step);
    findPeaks(found);
}

void EdgeScanLine::computeWindows(const std::uint8_t* first, std::ptrdiff_t step) {
    Window* windows = m_windows.get();
    const int count = m_count;
    // Before its start the line is taken to mirror itself (pixel -k reads pixel k), so that every
    // window is full and the padding has the picture's own texture: a copied first pixel would stand
    // as a flat block against the ground's grain, a step that the peak search takes for an edge.
    std::int32_t s0 = 0;
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
    std::int32_t squareSum = 0;
    for (int k = 0; k < kWindow; ++k) {
        const std::uint8_t* pixel = first + k * step;
        s0 += pixel[0];
        s1 += pixel[1];
        s2 += pixel[2];
        squareSum += squares(pixel);
    }
    windows[0] = {{s0, s1, s2}, 65536};
    auto slide = [&](int j, const std::uint8_t* entering, const std::uint8_t* leaving) {
        s0 += entering[0] - leaving[0];
        s1 += entering[1] - leaving[1];
        s2 += entering[2] - leaving[2];
        squareSum += squares(entering) - squares(leaving);
        windows[j] = {{s0, s1, s2}, kWindow * squareSum - s0 * s0 - s1 * s1 - s2 * s2};
    };
    // Pixel j - kWindow leaves as pixel j enters; before the line's start that is the mirrored pixel.
    const std::uint8_t* entering = first + step;
    const std::uint8_t* leaving = first + (kWindow - 1) * step;
    const int mirrored = std::min(kWindow, count);
    int j = 1;
    for (; j < mirrored; ++j, entering += step, leaving -= step) slide(j, entering, leaving);
    for (; j < count; ++j, entering += step, leaving += step) slide(j, entering, leaving);
}

void EdgeScanLine::findPeaks(const std::function<void(int index, int value)>& found) const {
    const Window* windows = m_windows.get();
    int level = 0;
    int previous = 0;
    int beforePrevious = 0;
    // Sample f stands for the boundary between pixels f and f + 1.
    for (int f = 1; f <= m_half - 2; ++f) {
        const Window& before = windows[f];
        const Window& after = windows[f + kWindow];
        int outer = windows[f - 1].spread + windows[f + kWindow + 1].spread;
        float divisor = outer < 20 ? 10.0f : static_cast<float>(outer / 2);
        float ratio = std::min(kMaximumRatio, static_cast<float>(windows[f + kWindow / 2].spread) / divisor);
        int d0 = before.sums[0] - after.sums[0];
        int d1 = before.sums[1] - after.sums[1];
        int d2 = before.sums[2] - after.sums[2];
        int colourStep = (d0 * d0 + d1 * d1 + d2 * d2) >> 4;
        if (f < kWindow) {
            // Near the border the windows still hold the mirrored picture: trust them less.
            ratio = std::max(0.0f, ratio - static_cast<float>(kWindow - f) / kWindow);
            colourStep = (kWindow * colourStep) / (2 * kWindow - f);
        }
        // The level falls by half a percent a sample, rounded down: in whole numbers, so that the next
        // sample need not wait on a conversion to floating point and back.
        level = static_cast<int>(static_cast<std::int64_t>(level) * 995 / 1000);
        int score = static_cast<int>((static_cast<double>(ratio) - 1.0) * 64.0) + (colourStep >> 6);
        if (previous > level + 200 && previous > beforePrevious && previous > score) {
            found(f + 1, previous - 200 - level);
            level = std::max(level, static_cast<int>(1.5 * previous));
        }
        beforePrevious = previous;
        previous = score;
    }
}

}  // namespace folivan
