/*
 * Measures a page's black and white points, turns them into contrast and brightness, and maps
 * pixels through a 256-entry table. The caller takes the numbers from kes_estimate_levels and
 * passes them, with a gamma and a clip level, to one of the two mapping functions. Both end in
 * mapThroughCurve, which builds the table once for all bands of rows.
 */
#include "imaging/kes_levels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/kes_window_sums.h"

namespace {

// The literals in kes_levels_histogram depend on this: 100 is 2 * 50, and 25, 1375 and 250 are
// shares of 50 * 50 = 2500 samples.
constexpr int kSamples = 50;

// The bin at which the running count, walked from first in steps of step, reaches target.
int binReaching(const int* histogram, int first, int step, int target) {
    int total = 0, bin = first;
    for (; bin >= 0 && bin <= 255; bin += step) {
        total += histogram[bin];
        if (total >= target) return bin;
    }
    // When the target is not reached, bin is one step past the end (256 or -1), so this gives 255
    // or 0.
    return bin - step;
}

void toneCurve(int* curve, float contrast, float brightness, float gamma, float clip) {
    // With brightness from kes_estimate_levels this comes to lo / 204 * 0.8 = lo / 255, so f is (i
    // - lo) / (hi - lo). For lo 51 and hi 204, 51 gives 0 and 204 gives 1. Change 0.8 and 204
    // together.
    const float off = ((1 - brightness) - 1 / contrast) * 0.8f;
    for (int i = 0; i < 256; ++i) {
        float f = contrast * (i / 255.0 - off);
        // Not-a-number (an infinite contrast at the offset itself) counts as black.
        if (!(f > 0)) f = 0;
        if (f > 1) f = 1;
        float p = std::pow(f, 1 / gamma);
        // The factor 255.99 lets truncation keep values on a neutral curve: 254 / 255 * 255.99 is
        // about 254.99, giving 254.
        curve[i] = p > clip ? 255 : p > 0 ? std::min(255, static_cast<int>(std::min(p, 1.0f) * 255.99)) : 0;
    }
}

// Pixels through the curve; for grey, a grey pixel from the weighted mean of the channels, eight at a time.
KES_ROW_FUNCTION void toneMap(const std::uint8_t* p, std::uint8_t* out, std::size_t pixels, const int* curve,
                              int grey) {
    std::size_t i = 0;
    if (grey) {
        for (; i + 8 <= pixels; i += 8, p += 32, out += 32) {
            kes_lanes c[3];
            kes_split_pixels(p, c);
            const kes_lanes index = (c[0] + 2 * c[1] + c[2]) >> 2;
            kes_pixel_words v;
            for (int lane = 0; lane < 8; ++lane) v[lane] = static_cast<std::uint8_t>(curve[index[lane]]);
            *reinterpret_cast<kes_pixel_words_unaligned*>(out) = v * 0x010101u | 0xff000000u;
        }
    }
    // Handles colour pixels and the last few grey ones. Every value is read before its place is
    // written, so p and out may be the same memory.
    for (; i < pixels; ++i, p += 4, out += 4) {
        if (grey) {
            auto v = static_cast<std::uint8_t>(curve[(p[0] + 2 * p[1] + p[2]) / 4]);
            out[0] = out[1] = out[2] = v;
        } else {
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(curve[p[c]]);
        }
        out[3] = 255;
    }
}

// Every 32-bit word of the rows of source into result (the same record or one of its size), in bands of rows
// on the global queue's workers.
void mapThroughCurve(const kes_image_struct* source, kes_image_struct* result, float contrast,
                     float brightness, float gamma, float clip, int grey) {
    int curve[256];
    toneCurve(curve, contrast, brightness, gamma, clip);
    kes_for_rows(result->height, 64, [&](int first, int end) {
        // The result's row length serves both records, so their bytesPerRow must be equal.
        const std::size_t begin = std::size_t{ result->bytesPerRow } * first;
        const std::size_t stop = std::size_t{ result->bytesPerRow } * end;
        toneMap(source->data + begin, result->data + begin, (stop - begin) / 4, curve, grey);
    });
}

}  // namespace

void kes_levels_histogram(kes_levels* levels, const kes_image_struct* image) {
    *levels = kes_levels{};
    if (image->width < 1 || image->height < 1) return;
    int histogram[256] = {};
    int colour = 0;
    for (int i = 0; i < kSamples; ++i) {
        // The middle of each of 50 equal bands: height 1000 gives rows 10, 30 and so on to 990.
        // Small images repeat rows but stay in range.
        const std::uint8_t* row = kes_row(image, ((2 * i + 1) * image->height) / 100);
        for (int j = 0; j < kSamples; ++j) {
            const std::uint8_t* p = row + 4 * (((2 * j + 1) * image->width) / 100);
            ++histogram[(p[0] + p[1] + p[2]) / 3];
            colour = std::max({colour, std::abs(p[0] - p[1]), std::abs(p[0] - p[2]), std::abs(p[2] - p[1])});
        }
    }
    levels->grey = colour < 71 ? 1 : 0;
    // The two shares total less than 100%, so lo never exceeds hi, though a uniform page makes
    // them equal.
    levels->lo = binReaching(histogram, 0, 1, levels->grey ? 25 : 1);
    levels->hi = binReaching(histogram, 255, -1, levels->grey ? 1375 : 250);
}

void kes_estimate_levels(const kes_image_struct* image, float* brightness, float* contrast, int* grey) {
    kes_levels levels;
    if (kes_require_rgba(image)) kes_levels_histogram(&levels, image);
    *contrast = 255.0f / (levels.hi - levels.lo);
    *brightness = 1.0f - (levels.lo / 204.0f + 1.0f / *contrast);
    *grey = levels.grey;
}

kes_image_struct* ImageContrastAndBrightness(const kes_image_struct* image, float contrast, float brightness,
                                             float gamma, float clip, int grey) {
    if (!kes_require_rgba(image)) return nullptr;
    kes_image_struct* result = kes_image_create_rgba(image->width, image->height);
    if (!result || result->bytesPerRow != image->bytesPerRow) {
        kes_image_delete(result);
        std::fputs("ImageContrastAndBrightness failed.\n", stderr);
        return nullptr;
    }
    mapThroughCurve(image, result, contrast, brightness, gamma, clip, grey);
    return result;
}

bool kes_contrast_and_brightness_in_place(kes_image_struct* image, float contrast, float brightness,
                                          float gamma, float clip, int grey) {
    if (!kes_require_rgba(image)) return false;
    mapThroughCurve(image, image, contrast, brightness, gamma, clip, grey);
    return true;
}
