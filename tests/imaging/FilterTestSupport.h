#pragma once
// Test images for the filters: records that free themselves, pixel access with the filters' edge rule,
// and pictures with flat, gently varying and busy areas so every branch of a filter is reached.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/kes_image.h"

namespace folivan::testing {

struct RecordRelease {
    void operator()(kes_image_struct* image) const { kes_image_release(image); }
};
using Record = std::unique_ptr<kes_image_struct, RecordRelease>;

enum class Picture { Noise, Paper, Print, Gradient };

// 'RGBA' record of the picture kind, alpha bytes random (the filters must overwrite them).
Record makePicture(int width, int height, Picture kind, unsigned seed);
Record makeUniform(int width, int height, std::uint8_t c0, std::uint8_t c1, std::uint8_t c2);
Record copyOf(const kes_image_struct* image);

std::uint8_t* pixelAt(const kes_image_struct* image, int x, int y);
// The pixel at the nearest position inside the image.
const std::uint8_t* clampedPixel(const kes_image_struct* image, int x, int y);
std::vector<std::uint8_t> pixelBytes(const kes_image_struct* image);

// What the call wrote to standard error.
std::string standardErrorOf(const std::function<void()>& call);

std::string sizeName(int width, int height);

}  // namespace folivan::testing
