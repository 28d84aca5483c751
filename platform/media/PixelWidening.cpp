/*
 * Copies the three colour bytes of each pixel in their order and adds an opaque fourth; each image
 * is walked by its own row distance, so padding is skipped in both.
 */
#include "platform/media/PixelWidening.h"

namespace platform {

void widenBGR24ToBGRA(const std::uint8_t* source, std::size_t sourceBytesPerRow, std::uint8_t* target,
                      std::size_t targetBytesPerRow, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = source + y * sourceBytesPerRow;
        std::uint8_t* to = target + y * targetBytesPerRow;
        for (int x = 0; x < width; ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}

}  // namespace platform
