#pragma once
// Automatic levels and the tone curve: a black and a white point measured on a sparse sample grid give a
// contrast and a brightness, and a 256-entry curve built from contrast, brightness, gamma and a clip level
// maps every pixel, in colour or as grey. Plain functions on 'RGBA' records; caller's thread.

#include "imaging/kes_image.h"

struct kes_levels {
    int lo{0};    // black point
    int hi{255};  // white point
    int grey{0};  // 1 when no sample shows noticeable colour
};

// The levels of 50 x 50 samples: for a grey page 1% of them as black and the brightest 55% as white,
// for a colour page the darkest one as black and the brightest 10% as white. An image without pixels
// gives 0 and 255.
void kes_levels_histogram(kes_levels* levels, const kes_image_struct* image);

// Contrast and brightness that make the tone curve map lo to 0 and hi to 255 (contrast +infinity when
// they coincide). Refuses anything but 'RGBA' with "Wrong pixel format\n", answering the levels that
// leave a page as it is (contrast 1, brightness 0, colour).
void kes_estimate_levels(const kes_image_struct* image, float* brightness, float* contrast, int* grey);

// A new 'RGBA' record of the source mapped through the curve (alpha 255), or null with "Wrong pixel
// format\n" or "ImageContrastAndBrightness failed.\n"; the source is never changed.
kes_image_struct* ImageContrastAndBrightness(const kes_image_struct* image, float contrast, float brightness,
                                             float gamma, float clip, int grey);

// The same mapping written over the source's own pixels, for a caller that no longer needs them: no second
// picture is made. False, the image unchanged, for anything but 'RGBA' ("Wrong pixel format\n").
bool kes_contrast_and_brightness_in_place(kes_image_struct* image, float contrast, float brightness,
                                          float gamma, float clip, int grey);
