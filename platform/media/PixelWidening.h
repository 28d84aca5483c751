#pragma once
// Camera rows of packed 24-bit pixels widened to the 32-bit pixels the capture pipeline hands out.
// Plain functions; any thread.

#include <cstddef>
#include <cstdint>

namespace platform {

// width x height pixels of B, G, R bytes (rows sourceBytesPerRow apart, padding allowed) to B, G, R, 255
// (rows targetBytesPerRow apart). REQUIRES: rows long enough for width pixels in both.
void widenBGR24ToBGRA(const std::uint8_t* source, std::size_t sourceBytesPerRow, std::uint8_t* target,
                      std::size_t targetBytesPerRow, int width, int height);

}  // namespace platform
