#pragma once
// Whitening by surface fit: models the paper's brightness as a smooth biquadratic surface over the page
// (a least-squares fit to the brightest pixel of each of 10 x 10 blocks) and scales every pixel so the
// paper comes out evenly bright, at most doubled. In place on an 'RGBA' record; caller's thread.

#include "imaging/kes_image.h"

// Refuses anything but 'RGBA' with "Wrong pixel format\n"; every written alpha is 255.
void kes_whiten_surface_fit(kes_image_struct* image);
// The nine coefficients of 1, u, u², v, uv, u²v, v², uv², u²v² that fit the 10 x 10 block values
// (row-major) at the block centres of the unit square.
void kes_fit_biquadratic_surface(const int* blocks, double* coefficients);
