/*
 * Converts between PNG data and bitmaps with libpng's simplified interface. Bitmaps have four
 * bytes per pixel, with colour multiplied by alpha where there is transparency, while PNG stores
 * colour straight, so decode multiplies after reading and encode divides before writing.
 * decodeFile only loads the bytes and passes them to decode. Failures return nothing and put the
 * reason in error if the caller gave one.
 */
#include "platform/graphics/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/ImageLimits.h"

namespace platform {

namespace {

// 512 MiB, the limit decodeFile passes to readFile.
constexpr std::size_t kMaxPngFileBytes = std::size_t{512} << 20;

std::shared_ptr<Image> fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return nullptr;
}

void premultiply(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned a = p[3];
        // Adding 127 rounds to the nearest value: 200 at alpha 128 becomes 100, and at alpha 255 a
        // colour stays as it is.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
}

// Straight (not premultiplied) rows: RGB for opaque bitmaps, RGBA otherwise.
std::vector<std::uint8_t> straightPixels(const Bitmap& bitmap) {
    int channels = bitmap.isOpaque() ? 3 : 4;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * channels);
    std::uint8_t* q = out.data();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* p = bitmap.row(y);
        // The source moves four bytes per pixel even when only three are written.
        for (int x = 0; x < bitmap.width(); ++x, p += 4, q += channels) {
            unsigned a = p[3];
            for (int c = 0; c < 3; ++c) {
                // Undoes premultiply with rounding: 100 at alpha 128 becomes 199, so a round trip
                // can be off by one. Alpha 0 would divide by zero and gives black; min holds a
                // colour larger than its alpha at 255.
                q[c] = bitmap.isOpaque() || a == 255 ? p[c]
                       : a == 0                      ? 0
                                : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255 + a / 2) / a));
            }
            if (channels == 4) q[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<Image> PngCodec::decode(const Data& bytes, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return fail(error, png.message);
    // Only the header has been read here, so an oversized image is refused before its pixels are
    // allocated.
    if (!imageSizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        return fail(error, "PNG image too large");
    }
    // Has to be read before format is overwritten with the wanted output layout.
    bool opaque = !(png.format & PNG_FORMAT_FLAG_ALPHA);
    Bitmap bitmap = Bitmap::allocate(static_cast<int>(png.width), static_cast<int>(png.height), opaque);
    if (bitmap.isNull()) {
        // Leaving before png_image_finish_read means libpng's state must be freed by hand; that
        // call frees it itself.
        png_image_free(&png);
        return fail(error, "out of memory for PNG image");
    }
    // Opaque images are read as RGBA too, since bitmaps have four bytes per pixel; libpng fills in
    // full alpha.
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&png, nullptr, bitmap.mutablePixels(),
                               static_cast<png_int_32>(bitmap.bytesPerRow()), nullptr)) {
        return fail(error, png.message);
    }
    if (!opaque) premultiply(bitmap.mutablePixels(), static_cast<std::size_t>(png.width) * png.height);
    return std::make_shared<Image>(std::move(bitmap));
}

std::shared_ptr<Image> PngCodec::decodeFile(const std::string& path, std::string* error) {
    auto bytes = readFile(path, kMaxPngFileBytes);
    if (!bytes) return fail(error, "cannot read " + path);
    return decode(*bytes, error);
}

std::optional<Data> PngCodec::encode(const Image& image, std::string* error) {
    const Bitmap& bitmap = image.bitmap();
    std::vector<std::uint8_t> pixels = straightPixels(bitmap);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(bitmap.width());
    png.height = static_cast<png_uint_32>(bitmap.height());
    png.format = bitmap.isOpaque() ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // Pictures are written for people and tests to look at, many of them: a light compression makes them
    // some ten times faster at about the same size. Room for the largest file lets it compress once.
    png.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    Data file(size);
    // size goes in as the room available and comes out as the bytes written, hence the resize. A
    // row stride of 0 means tightly packed rows, as straightPixels makes them.
    if (png_image_write_to_memory(&png, file.data(), &size, 0, pixels.data(), 0, nullptr)) {
        file.resize(size);
        return file;
    }
    if (error) *error = png.message;
    return std::nullopt;
}

}  // namespace platform
