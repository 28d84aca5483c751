#pragma once
// The largest picture the graphics layer decodes or makes: checked on a file's declared size before
// anything is allocated, so a hostile or broken file gets an error rather than a huge allocation.

#include <cstdint>

namespace platform {

constexpr int kMaxImageSide = 16384;
constexpr std::int64_t kMaxImagePixels = 100'000'000;

constexpr bool imageSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace platform
