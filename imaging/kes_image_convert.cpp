/*
 * Turns pixel records into bitmaps and images, and images or JPEG bytes back into records. Going
 * out, an 'RGBA' record lends its memory under a reference that the bitmap's release callback
 * gives back, while other formats are copied. Coming in, the rectangle functions meet in
 * recordFromImageRect, which allocates the record, then copies rows or draws through a context
 * laid over the record's memory. An upright JPEG skips that: the decoder writes into the record
 * itself.
 */
#include "imaging/kes_image_convert.h"

#include <cstdio>
#include <cstring>

namespace {

// Users of the turn count go through here, so the transform and the record's shape agree: 5 means
// no turn, not 5 % 4 = 1.
int validTurns(int quarterTurns) { return quarterTurns >= 0 && quarterTurns <= 3 ? quarterTurns : 0; }

// Expects the rectangle's corner at the origin and its width and height before the turn; the
// translation brings the turned content back to coordinates from 0. In case 1 with width 100, x' =
// y and y' = 100 - x, so the top right corner (100, 0) lands at (0, 0).
platform::AffineTransform turnTransform(int quarterTurns, double width, double height) {
    switch (validTurns(quarterTurns)) {
        case 1:
            return { 0, -1, 1, 0, 0, width };
        case 2:
            return { -1, 0, 0, -1, width, height };
        case 3:
            return { 0, 1, -1, 0, height, 0 };
        default:
            return {};
    }
}

// 'BGRA' and 'GRAY' pixels as opaque R, G, B, A bytes.
void copyAsOpaqueRgba(const kes_image_struct& image, std::uint8_t* out) {
    bool gray = image.pixelFormat == KES_PIXEL_GRAY;
    for (int y = 0; y < image.height; ++y) {
        // Source rows are found by bytesPerRow and may be padded; out simply runs on, so the
        // destination rows must be exactly 4 * width bytes.
        const std::uint8_t* p = image.data + static_cast<std::size_t>(y) * image.bytesPerRow;
        for (int x = 0; x < image.width; ++x, out += 4, p += gray ? 1 : 4) {
            out[0] = gray ? p[0] : p[2];
            out[1] = p[gray ? 0 : 1];
            out[2] = p[0];
            out[3] = 255;
        }
    }
}

platform::Bitmap copiedBitmap(const kes_image_struct& image) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(image.width, image.height, true);
    if (!bitmap.isNull()) copyAsOpaqueRgba(image, bitmap.mutablePixels());
    return bitmap;
}

std::unique_ptr<platform::BitmapContext> createContext(int width, int height, int bytesPerRow, void* data,
                                                       platform::BitmapContext::Format format) {
    // The check comes before the cast because a negative bytesPerRow would become a huge
    // std::size_t.
    auto context = bytesPerRow > 0
                       ? platform::BitmapContext::create(width, height, static_cast<std::size_t>(bytesPerRow),
                                                         static_cast<std::uint8_t*>(data), format)
                       : nullptr;
    if (!context) std::fputs("Context not created!", stderr);
    return context;
}

// Whether drawing the whole image upright into an 'RGBA' record of its size would hand back its own pixels,
// opaque: then they are copied rather than drawn.
bool drawsAsCopy(const platform::Image& image, const platform::Rect& rect, int quarterTurns, bool gray) {
    const platform::Bitmap& bitmap = image.bitmap();
    // The copy loop neither turns, scales nor makes grey, and it sets alpha to 255, so each such
    // case must be drawn. Sizes are compared before recordFromImageRect cuts them to int: a width
    // of 100.5 is drawn, not copied.
    return !gray && validTurns(quarterTurns) == 0 && bitmap.isOpaque() &&
           image.imageOrientation() == platform::Image::Up && image.scale() == 1 && rect.minX() == 0 &&
           rect.minY() == 0 && rect.size.width == bitmap.width() && rect.size.height == bitmap.height();
}

kes_image_struct* recordFromImageRect(const platform::Image& image, const platform::Rect& rect,
                                      int quarterTurns, bool gray) {
    bool swapped = validTurns(quarterTurns) % 2 == 1;
    // One record pixel per point of the rectangle, fractions cut off. Quarter turns swap the
    // sides: 300 x 200 with 1 or 3 gives a 200 x 300 record.
    int width = static_cast<int>(swapped ? rect.size.height : rect.size.width);
    int height = static_cast<int>(swapped ? rect.size.width : rect.size.height);
    kes_image_struct* record =
        gray ? kes_image_create_gray(width, height) : kes_image_create_rgba(width, height);
    if (!record) {
        std::fprintf(stderr, "Failed to alloc image of size = %d x %d", width, height);
        return nullptr;
    }
    if (drawsAsCopy(image, rect, quarterTurns, gray)) {
        const platform::Bitmap& bitmap = image.bitmap();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = bitmap.row(y);
            std::uint8_t* out = record->data + static_cast<std::size_t>(y) * record->bytesPerRow;
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
        return record;
    }
    // Drawing need not cover the whole record, for instance when the rectangle reaches past the
    // image, and those pixels must read 0. The copy above writes every pixel and needs no
    // clearing.
    std::memset(record->data, 0, record->dataSize);
    auto context =
        gray ? kes_create_gray_context(record->width, record->height, record->bytesPerRow, record->data)
             : kes_create_rgb_context(record->width, record->height, record->bytesPerRow, record->data);
    if (!context) {
        std::fprintf(stderr, "size = %d x %d", record->width, record->height);
        kes_image_delete(record);
        return nullptr;
    }
    kes_apply_image_transform(*context, image, rect, quarterTurns);
    context->drawBitmap(image.bitmap());
    return record;
}

}  // namespace

platform::Bitmap kes_image_create_cgimage(kes_image_struct* image) {
    if (!image || !image->data) return {};
    if (image->pixelFormat != KES_PIXEL_RGBA) return copiedBitmap(*image);
    // The callback captures a bare pointer, so this reference is what keeps the record alive; each
    // wrap needs exactly one. The memory is shared: later writes to the record show in the bitmap.
    kes_image_retain(image);
    return platform::Bitmap::wrap(
        image->width, image->height, image->bytesPerRow, image->data, true, [image] {
            kes_image_provider_release(image, image->data, static_cast<std::size_t>(image->dataSize));
        });
}

// Only info is used, and it must be the record itself, not its pixel data.
void kes_image_provider_release(void* info, const void*, std::size_t) {
    kes_image_release(static_cast<kes_image_struct*>(info));
}

std::shared_ptr<platform::Image> kes_image_to_uiimage(kes_image_struct* image) {
    platform::Bitmap bitmap = kes_image_create_cgimage(image);
    if (bitmap.isNull()) return nullptr;
    return std::make_shared<platform::Image>(std::move(bitmap));
}

std::unique_ptr<platform::BitmapContext> kes_create_rgb_context(int width, int height, int bytesPerRow,
                                                                void* data) {
    return createContext(width, height, bytesPerRow, data, platform::BitmapContext::Format::RGBA);
}

std::unique_ptr<platform::BitmapContext> kes_create_gray_context(int width, int height, int bytesPerRow,
                                                                 void* data) {
    return createContext(width, height, bytesPerRow, data, platform::BitmapContext::Format::Gray);
}

void kes_apply_image_transform(platform::BitmapContext& context, const platform::Image& image,
                               const platform::Rect& rect, int quarterTurns) {
    // The transform concatenated last acts first on the bitmap: it is made upright, then the
    // rectangle's corner moves to the origin, then the turn applies. Reordering the calls breaks
    // this. For turn 1 and a 100 x 50 rectangle at (10, 20), the upright point (110, 20) becomes
    // (100, 0), then (0, 0).
    context.concatenate(turnTransform(quarterTurns, rect.size.width, rect.size.height));
    context.concatenate(platform::AffineTransform::translation(-rect.minX(), -rect.minY()));
    context.concatenate(image.orientationTransform());
}

kes_image_struct* kes_image_from_uiimage_rect(const platform::Image& image, const platform::Rect& rect,
                                              int quarterTurns) {
    return recordFromImageRect(image, rect, quarterTurns, false);
}

kes_image_struct* kes_gray_image_from_uiimage_rect(const platform::Image& image, const platform::Rect& rect,
                                                   int quarterTurns) {
    return recordFromImageRect(image, rect, quarterTurns, true);
}

kes_image_struct* kes_image_from_uiimage(const platform::Image& image) {
    platform::Size size = image.size();
    return kes_image_from_uiimage_rect(image, platform::Rect(0, 0, size.width, size.height), 0);
}

kes_image_struct* kes_image_from_jpeg(const std::uint8_t* bytes, std::size_t size, int reduction,
                                      const platform::JpegCodec::Region* region) {
    using platform::JpegCodec;
    const platform::Image::Orientation orientation = JpegCodec::orientation(bytes, size);
    if (orientation == platform::Image::Up) {
        // Kept outside the callback so that a record it has made can still be released when
        // decoding fails afterwards.
        kes_image_struct* record = nullptr;
        // For a region the record starts cleared: the memory beyond it is then never touched.
        auto intoRecord = [&](int width, int height) {
            record =
                region ? kes_image_create_rgba_cleared(width, height) : kes_image_create_rgba(width, height);
            return record ? JpegCodec::Rows{ record->data, record->bytesPerRow, region != nullptr }
                          : JpegCodec::Rows{};
        };
        if (JpegCodec::decodeInto(bytes, size, intoRecord, reduction, nullptr, region)) return record;
        kes_image_release(record);
        return nullptr;
    }
    // A turned picture is drawn upright, whole.
    auto image = JpegCodec::decode(bytes, size, nullptr, reduction);
    // The region is not used on this path, so the record covers the whole reduced picture even
    // when one was given.
    return image ? kes_image_from_uiimage(*image) : nullptr;
}
