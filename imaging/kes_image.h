#pragma once
// The pixel record every imaging step works on: camera frames, decoded photos, the warped page, the
// filters' inputs and outputs and the grey page for recognition. Plain C-style record with an explicit
// reference count; not thread-safe: one user at a time, handed from thread to thread. Failures are
// written to standard error and answered with null.

#include <cstdint>

#include "platform/graphics/ImageLimits.h"

namespace platform {
class PixelBuffer;
class SampleBuffer;
}  // namespace platform

// Pixel formats: four-character codes, first character highest.
constexpr std::uint32_t KES_PIXEL_RGBA = 0x52474241;  // 'RGBA': R, G, B, A bytes, premultiplied
constexpr std::uint32_t KES_PIXEL_BGRA = 0x42475241;  // 'BGRA': camera frames, B, G, R, A bytes
constexpr std::uint32_t KES_PIXEL_GRAY = 0x47524159;  // 'GRAY': one byte a pixel

struct kes_image_struct {
    std::uint8_t* data{ nullptr };  // first byte of the top row
    std::int32_t retainCount{ 0 };
    std::int32_t ownsData{ 0 };  // 1: data is ours; 0: it belongs to pixelBuffer
    std::int32_t width{ 0 };
    std::int32_t height{ 0 };
    std::uint32_t bytesPerRow{ 0 };
    std::uint32_t dataSize{ 0 };  // height * bytesPerRow
    std::uint32_t pixelFormat{ 0 };
    platform::PixelBuffer* pixelBuffer{ nullptr };  // borrowed frame's buffer, not retained
};

// A new 'RGBA' record (rows of exactly 4 * width bytes, pixels not cleared) with one reference, or null
// with "Error allocating memory for image\n" when width or height is below 1, beyond
// platform::imageSizeAllowed (so sizes never overflow on a hostile picture), or the memory cannot be had.
kes_image_struct* kes_image_create_rgba(int width, int height);
// The same with every byte 0; memory that is never written then costs nothing.
kes_image_struct* kes_image_create_rgba_cleared(int width, int height);
// The same as 'GRAY', rows rounded up to a multiple of 4 bytes.
kes_image_struct* kes_image_create_gray(int width, int height);

// Memory for a filter's map of count 32-bit values, had from the system as the pixels of large pictures
// are; null without memory. REQUIRES: given back with kes_map_release (which ignores null).
std::int32_t* kes_map_create(std::size_t count);
void kes_map_release(std::int32_t* map);

// Null records are ignored by all three.
void kes_image_retain(kes_image_struct* image);
// Frees the record (and its pixels when it owns them) when its last reference goes.
void kes_image_release(kes_image_struct* image);
// Frees the record at once whatever its count, saying so when others still held it.
void kes_image_delete(kes_image_struct* image);

// A record over a camera frame: with copy set it owns a copy of the frame's memory; without, it
// borrows the memory and must be released before the frame goes back to the camera.
kes_image_struct* kes_image_from_pixel_buffer(platform::PixelBuffer* buffer, int copy);
kes_image_struct* kes_image_from_sample_buffer(const platform::SampleBuffer& sample, int copy);
// The frame a borrowing record wraps; null for a record that owns its pixels.
platform::PixelBuffer* kes_image_pixel_buffer(const kes_image_struct* image);
