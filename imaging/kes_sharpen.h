#pragma once
// Sharpening: flat areas (paper) are smoothed to their 9 x 9 mean, moderately structured ones pulled
// towards it, and strongly structured ones (print) darkened where a pixel is darker than its surroundings
// in every channel, which deepens strokes without bright halos. In place on an 'RGBA' record.

#include "imaging/kes_image.h"

// Refuses anything but 'RGBA' with "Wrong pixel format\n"; leaves images 8 pixels or less wide or high
// (and, when its working memory cannot be had, any image) unchanged.
void kes_sharpen(kes_image_struct* image);
void kes_sharpen_body(kes_image_struct* image);
