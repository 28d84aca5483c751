#pragma once
// Whitening by local threshold: every channel of every pixel is compared with that channel's mean over
// the 27 x 27 pixels around it; at least as bright becomes white, much darker black, with a ramp between
// whose threshold follows how much the surroundings vary. In place on an 'RGBA' record; caller's thread.

#include "imaging/kes_image.h"

// Refuses anything but 'RGBA' with "Wrong pixel format\n"; leaves images 26 pixels or less wide or high
// (and, when its working memory cannot be had, any image) unchanged.
void kes_whiten_local_threshold(kes_image_struct* image);
void kes_whiten_local_threshold_body(kes_image_struct* image);
