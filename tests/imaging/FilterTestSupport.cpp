/*
 * Builds synthetic RGBA records and supplies the pixel access and error-output capture that the
 * filter tests share. makePicture visits pixels row by row, has paint set the three colour bytes
 * and then draws alpha from the same generator, so a repeated size, kind and seed repeats the
 * picture. Addressing goes by bytesPerRow, not width.
 */
#include "tests/imaging/FilterTestSupport.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace folivan::testing {

namespace {

// Without the clamp a sum just past the range would wrap: 256 would turn into 0 and -1 into 255.
std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Paper with a soft light falloff and faint grain; print adds dark strokes; noise is anything.
void paint(std::uint8_t* p, int x, int y, int width, int height, Picture kind, std::mt19937& random) {
    std::uniform_int_distribution<int> any(0, 255), grain(-2, 2);
    if (kind == Picture::Noise) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(any(random));
        return;
    }
    // On a 100 x 100 picture, pixel (50, 50) gets 235 - 20 - 15 = 200, so its base is 200, 195,
    // 188. The max keeps the divisor from being zero.
    int light = 235 - 40 * x / std::max(1, width) - 30 * y / std::max(1, height);
    int base[3] = {light, light - 5, light - 12};
    if (kind == Picture::Gradient) {
        // For the same pixel this gives 127, 136, 145. Near the far corner the third channel
        // passes 255 and relies on clampByte.
        for (int c = 0; c < 3; ++c) base[c] = 255 * (x + y + c * 7) / std::max(1, width + height);
    }
    // Horizontal bars two rows thick repeat every 11 rows, and one-pixel vertical strokes every 23
    // columns, both with gaps.
    bool stroke = kind == Picture::Print && ((y % 11 < 2 && x % 17 < 12) || (x % 23 == 5 && y % 13 < 9));
    for (int c = 0; c < 3; ++c)
        p[c] = clampByte(stroke ? 40 + 10 * c + grain(random) : base[c] + grain(random));
}

}  // namespace

Record makePicture(int width, int height, Picture kind, unsigned seed) {
    Record image(kes_image_create_rgba(width, height));
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixelAt(image.get(), x, y);
            paint(p, x, y, width, height, kind, random);
            p[3] = static_cast<std::uint8_t>(random() & 0xff);
        }
    }
    return image;
}

Record makeUniform(int width, int height, std::uint8_t c0, std::uint8_t c1, std::uint8_t c2) {
    Record image(kes_image_create_rgba(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixelAt(image.get(), x, y);
            p[0] = c0, p[1] = c1, p[2] = c2, p[3] = 7;
        }
    }
    return image;
}

Record copyOf(const kes_image_struct* image) {
    Record copy(kes_image_create_rgba(image->width, image->height));
    // The copy has the row layout of a new RGBA record, so the source must have that layout too;
    // its dataSize may not exceed the copy's.
    std::memcpy(copy->data, image->data, image->dataSize);
    copy->pixelFormat = image->pixelFormat;
    return copy;
}

std::uint8_t* pixelAt(const kes_image_struct* image, int x, int y) {
    // Widening before the multiplication keeps large offsets out of int arithmetic. Four bytes per
    // pixel are assumed and the position is not checked.
    return image->data + static_cast<std::size_t>(y) * image->bytesPerRow + 4 * static_cast<std::size_t>(x);
}

const std::uint8_t* clampedPixel(const kes_image_struct* image, int x, int y) {
    // Position (-1, 0) reads (0, 0). The image must not be empty, as std::clamp needs its lower
    // bound not above its upper.
    return pixelAt(image, std::clamp(x, 0, image->width - 1), std::clamp(y, 0, image->height - 1));
}

std::vector<std::uint8_t> pixelBytes(const kes_image_struct* image) {
    return {image->data, image->data + image->dataSize};
}

std::string standardErrorOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStderr();
    call();
    return ::testing::internal::GetCapturedStderr();
}

std::string sizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace folivan::testing
