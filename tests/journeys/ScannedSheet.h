#pragma once
// A scanned sheet as a flatbed sends it: white paper with dark bands, as a JPEG for the fake scanner.

#include <cstdint>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"

namespace folivan::testing {

inline std::vector<std::uint8_t> scannedSheet() {
    platform::Bitmap bitmap = platform::Bitmap::allocate(510, 660, true);
    for (int y = 0; y < 660; ++y) {
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < 510; ++x) {
            bool band = (y / 20) % 4 == 0 && x > 51 && x < 459;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = band ? 40 : 245;
            row[4 * x + 3] = 255;
        }
    }
    return *platform::JpegCodec::encode(platform::Image(bitmap), 0.9);
}

}  // namespace folivan::testing
