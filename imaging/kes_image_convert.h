#pragma once
// Records to and from the platform's pictures and drawing contexts: a record shown as an image without
// copying its pixels, contexts over a record's memory, and a rectangle of an image drawn upright (and
// turned) into a new record. Failures go to standard error and give null. Not thread-safe per record.

#include <cstddef>
#include <memory>

#include "imaging/kes_image.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/JpegCodec.h"

// Pixels over the record's memory, holding one reference until the last copy goes. 'RGBA' records are
// shared as opaque pixels (their fourth byte ignored); 'BGRA' and 'GRAY' records are copied. Null when the
// record is null or not a picture.
platform::Bitmap kes_image_create_cgimage(kes_image_struct* image);
// The release of those pixels: gives back the record's reference.
void kes_image_provider_release(void* info, const void* data, std::size_t size);
// An image (scale 1, upright) over the record's pixels; null as above.
std::shared_ptr<platform::Image> kes_image_to_uiimage(kes_image_struct* image);

// Drawing over the given memory; null, with "Context not created!", when the sizes do not fit.
std::unique_ptr<platform::BitmapContext> kes_create_rgb_context(int width, int height, int bytesPerRow,
                                                                void* data);
std::unique_ptr<platform::BitmapContext> kes_create_gray_context(int width, int height, int bytesPerRow,
                                                                 void* data);

// Sets up the context so that drawing the image's bitmap puts the rectangle (in the image's points,
// origin top-left) into it upright, turned by quarterTurns (1: a quarter turn counterclockwise, 2: a half
// turn, 3: a quarter turn clockwise; anything else: no turn).
void kes_apply_image_transform(platform::BitmapContext& context, const platform::Image& image,
                               const platform::Rect& rect, int quarterTurns);
// The rectangle's content, upright and turned, as a new 'RGBA' or 'GRAY' record; uncovered pixels are 0.
kes_image_struct* kes_image_from_uiimage_rect(const platform::Image& image, const platform::Rect& rect,
                                              int quarterTurns);
kes_image_struct* kes_gray_image_from_uiimage_rect(const platform::Image& image, const platform::Rect& rect,
                                                   int quarterTurns);
// The whole image, upright.
kes_image_struct* kes_image_from_uiimage(const platform::Image& image);
// A JPEG file's picture, upright, as a new 'RGBA' record, reduced in each direction by 1, 2, 4 or 8 in
// the decoder; an upright file decodes straight into the record, and with a region (in the reduced
// picture's pixels) only that part of it is decoded, the rest set to 0. Null when the bytes do not decode.
kes_image_struct* kes_image_from_jpeg(const std::uint8_t* bytes, std::size_t size, int reduction,
                                      const platform::JpegCodec::Region* region = nullptr);
