#include "imaging/kes_window_sums.h"

#include <cstdio>

bool kes_require_rgba(const kes_image_struct* image) {
    if (!image) return false;
    if (image->pixelFormat == KES_PIXEL_RGBA) return true;
    std::fputs("Wrong pixel format\n", stderr);
    return false;
}

void kes_read_colour_sums(const kes_image_struct* image, int y, kes_window_totals* out) {
    const std::uint8_t* p = kes_row(image, y);
    for (int x = 0; x < image->width; ++x, p += 4) {
        std::int32_t c0 = p[0], c1 = p[1], c2 = p[2];
        out[x] = {{c0, c1, c2}, c0 * c0 + c1 * c1 + c2 * c2};
    }
}
