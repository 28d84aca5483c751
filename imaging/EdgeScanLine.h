#pragma once
// The first stage of the page-edge detector along one scan line: running colour sums over 32-pixel
// windows, then the samples whose variance ratio and colour step stand out like a sheet's border.
// Made once per side by the detector on its thread and reused for all of that side's lines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace folivan {

class EdgeScanLine {
  public:
    // Working space for lines of 2 * half pixels or more; valid() is false when it could not be had.
    explicit EdgeScanLine(int half);

    bool valid() const { return m_windows != nullptr; }

    // Walks the line whose pixel k lies at first + k * step (bytes) and calls found with the pixel
    // index and strength of every edge point, in order from the border inward.
    // REQUIRES: valid(); pixels 0 .. half + 32 of the line are readable 4-byte pixels.
    void scan(const std::uint8_t* first, std::ptrdiff_t step,
              const std::function<void(int index, int value)>& found);

  private:
    void computeWindows(const std::uint8_t* first, std::ptrdiff_t step);
    void findPeaks(const std::function<void(int index, int value)>& found) const;

    // The window that starts at a pixel: the sums of its three channels and its spread.
    struct Window {
        std::int32_t sums[3];
        std::int32_t spread;
    };

    int m_half{0};
    int m_count{0};
    std::unique_ptr<Window[]> m_windows;
};

}  // namespace folivan
