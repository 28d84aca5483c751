#include "platform/graphics/JpegCodec.h"

#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/ImageLimits.h"

namespace platform {

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

// EXIF orientation tag values (1 .. 8) by our orientation code.
constexpr int kExifByOrientation[8] = {1, 3, 8, 6, 2, 4, 5, 7};

Image::Orientation orientationFromExif(int value) {
    for (int code = 0; code < 8; ++code) {
        if (kExifByOrientation[code] == value) return static_cast<Image::Orientation>(code);
    }
    return Image::Up;
}

Image::Orientation readOrientation(const std::uint8_t* bytes, std::size_t size) {
    if (size > 0xffffffffu) return Image::Up;
    ExifData* exif = exif_data_new_from_data(bytes, static_cast<unsigned int>(size));
    if (!exif) return Image::Up;
    int value = 1;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return orientationFromExif(value);
}

// An APP1 segment holding only the orientation tag; empty when libexif cannot make one.
Data orientationSegment(Image::Orientation orientation) {
    ExifData* exif = exif_data_new();
    if (!exif) return {};
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    if (entry->data) exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, kExifByOrientation[orientation]);
    exif_entry_unref(entry);
    unsigned char* payload = nullptr;
    unsigned int payloadSize = 0;
    exif_data_save_data(exif, &payload, &payloadSize);
    exif_data_unref(exif);
    Data segment;
    if (payload && payloadSize + 2 <= 0xffff) {
        std::size_t length = payloadSize + 2;
        segment = {0xff, 0xe1, static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length & 0xff)};
        segment.insert(segment.end(), payload, payload + payloadSize);
    }
    std::free(payload);
    return segment;
}

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::shared_ptr<Image> fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return nullptr;
}

// Adobe CMYK as libjpeg gives it is stored inverted (255 = no ink).
void cmykToRgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, rgba += 4) {
        unsigned k = cmyk[3];
        rgba[0] = static_cast<std::uint8_t>((cmyk[0] * k + 127) / 255);
        rgba[1] = static_cast<std::uint8_t>((cmyk[1] * k + 127) / 255);
        rgba[2] = static_cast<std::uint8_t>((cmyk[2] * k + 127) / 255);
        rgba[3] = 255;
    }
}

}  // namespace

std::shared_ptr<Image> JpegCodec::decode(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    if (!bytes || size == 0 || size > kMaxFileBytes) return fail(error, "no JPEG data");
    Handle handle(tjInitDecompress());
    if (!handle) return fail(error, "JPEG decoder unavailable");
    auto* data = const_cast<unsigned char*>(bytes);
    unsigned long length = size;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, length, &width, &height, &subsampling, &colorspace) != 0) {
        return fail(error, tjGetErrorStr2(handle.get()));
    }
    if (!imageSizeAllowed(width, height)) return fail(error, "JPEG image too large");
    Bitmap bitmap = Bitmap::allocate(width, height, true);
    if (bitmap.isNull()) return fail(error, "out of memory for JPEG image");
    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::unique_ptr<std::uint8_t[]> cmykPixels;
    std::uint8_t* target = bitmap.mutablePixels();
    if (cmyk) {
        cmykPixels.reset(new (std::nothrow) std::uint8_t[bitmap.bytesPerRow() * height]);
        if (!cmykPixels) return fail(error, "out of memory for JPEG image");
        target = cmykPixels.get();
    }
    // Warnings (a truncated or damaged file) stop decoding: half a picture is not a picture.
    if (tjDecompress2(handle.get(), data, length, target, width, static_cast<int>(bitmap.bytesPerRow()),
                      height, cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_STOPONWARNING) != 0) {
        return fail(error, tjGetErrorStr2(handle.get()));
    }
    if (cmyk) cmykToRgba(target, bitmap.mutablePixels(), static_cast<std::size_t>(width) * height);
    return std::make_shared<Image>(std::move(bitmap), 1, readOrientation(bytes, size));
}

std::shared_ptr<Image> JpegCodec::decode(const Data& bytes, std::string* error) {
    return decode(bytes.data(), bytes.size(), error);
}

std::shared_ptr<Image> JpegCodec::decodeFile(const std::string& path, std::string* error) {
    auto bytes = readFile(path, kMaxFileBytes);
    if (!bytes) return fail(error, "cannot read " + path);
    return decode(*bytes, error);
}

std::optional<Data> JpegCodec::encode(const Image& image, double quality, std::string* error) {
    if (std::isnan(quality)) {
        if (error) *error = "JPEG quality is not a number";
        return std::nullopt;
    }
    int jpegQuality = std::clamp(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
    Handle handle(tjInitCompress());
    const Bitmap& bitmap = image.bitmap();
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (!handle ||
        tjCompress2(handle.get(), bitmap.pixels(), bitmap.width(), static_cast<int>(bitmap.bytesPerRow()),
                    bitmap.height(), TJPF_RGBX, &jpeg, &jpegSize, TJSAMP_420, jpegQuality, 0) != 0) {
        if (error) *error = handle ? tjGetErrorStr2(handle.get()) : "JPEG encoder unavailable";
        tjFree(jpeg);
        return std::nullopt;
    }
    // The orientation segment goes right after the start-of-image marker.
    Data segment = orientationSegment(image.imageOrientation());
    Data file;
    file.reserve(jpegSize + segment.size());
    file.insert(file.end(), jpeg, jpeg + 2);
    file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), jpeg + 2, jpeg + jpegSize);
    tjFree(jpeg);
    return file;
}

}  // namespace platform
