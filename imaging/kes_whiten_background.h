#pragma once
// Whitening by background subtraction: the paper's colour at every point is estimated on a half-size
// copy, flat low-variance areas weighing most, and each pixel is replaced by its difference from it
// around mid-grey (the fixed tone curve then makes the page white again). Plain functions on 'RGBA'
// records, each usable alone; caller's thread. Every pixel written gets alpha 255.

#include <cstdint>

#include "imaging/kes_image.h"

// The driver, in place; the image stays as it was when a step is refused or its memory cannot be had.
void kes_whiten_background(kes_image_struct* image);

// A new record reduced by 2^exponent (0 .. 8), each pixel the mean of its block rounded down; the last
// block column and row take what remains. Null for another exponent (silently), a wrong format, or when
// the new record cannot be made ("Memory allocation failed\n").
kes_image_struct* kes_downsample_half(const kes_image_struct* image, int exponent);

// A new width x height map (owned by the caller, free with kes_map_release) of the colour variance over an
// a x b window, scaled down by the bits of a² b² c 3; null for a wrong format or without memory.
std::int32_t* kes_local_variance_map(const kes_image_struct* image, int a, int b, int c);

// Replaces the image by its background over a K x K window, each pixel weighted by the ceiling of
// m / variance (flat areas most), and the map by those weights. Nothing changes for a wrong format, a
// K whose weighted sums could overflow, or without memory.
void kes_variance_weighted_background(kes_image_struct* image, std::int32_t* map, int K);

// Each channel becomes 128 + (c - b) / 2 rounded down, b the channel of the background pixel whose block
// covers the pixel. Nothing changes unless both records are 'RGBA' pictures.
void kes_subtract_background(kes_image_struct* image, const kes_image_struct* background);
