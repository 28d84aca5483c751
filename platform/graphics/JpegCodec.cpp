#include "platform/graphics/JpegCodec.h"

#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// After the C++ headers: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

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

bool refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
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

// libjpeg reports errors by calling error_exit, which must not return: it jumps back into decode().
// Warnings (a truncated or damaged file) count as errors too: half a picture is not a picture.
struct DecoderErrors {
    jpeg_error_mgr manager;
    std::jmp_buf exit;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void stopDecoding(j_common_ptr info) {
    auto* errors = reinterpret_cast<DecoderErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->exit, 1);
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0) stopDecoding(info);
}

// Everything decode() allocates lives here, outside the frame that longjmp leaves, so that an error
// anywhere frees it all (destroying a decompressor never created is harmless).
struct Decoding {
    jpeg_decompress_struct info{};
    DecoderErrors errors{};
    JpegCodec::Rows rows;
    std::unique_ptr<std::uint8_t[]> cmykRow;
    ~Decoding() { jpeg_destroy_decompress(&info); }
};

// No jmp_buf-sensitive C++ objects may live in this frame: it only drives libjpeg through decoding.
// Zeroes what lies outside columns x0 .. x1 - 1 of rows y0 .. y1 - 1 of the caller's rows.
void clearOutside(const JpegCodec::Rows& rows, int width, int height, int x0, int x1, int y0, int y1) {
    const std::size_t rowBytes = std::size_t{ 4 } * width;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rows.pixels + static_cast<std::size_t>(y) * rows.bytesPerRow;
        if (y < y0 || y >= y1) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        std::memset(row, 0, std::size_t{ 4 } * x0);
        std::memset(row + std::size_t{ 4 } * x1, 0, rowBytes - std::size_t{ 4 } * x1);
    }
}

bool runDecoder(Decoding& d, const std::uint8_t* bytes, std::size_t size, const JpegCodec::RowsFor& rowsFor,
                int reduction, const JpegCodec::Region* region, std::string& reason) {
    if (setjmp(d.errors.exit)) {
        // libjpeg-turbo has no backing store: wanting one means the memory limit was reached.
        int code = d.errors.manager.msg_code;
        reason = code == JERR_NO_BACKING_STORE ? "JPEG image needs too much memory to decode"
                 : code == JERR_OUT_OF_MEMORY  ? "out of memory for JPEG image"
                                               : d.errors.message;
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    if (!imageSizeAllowed(d.info.image_width, d.info.image_height)) {
        reason = "JPEG image too large";
        return false;
    }
    // A progressive file keeps every coefficient of the picture while it decodes: 0.5 to 2 times the
    // bitmap by its components and sampling. Half as much again as the bitmap (with room for small
    // pictures) lets every grey and colour file through; beyond it, as for a big progressive CMYK file
    // without subsampling, the file is refused rather than costing three times its bitmap.
    const std::size_t bitmapBytes = std::size_t{4} * d.info.image_width * d.info.image_height;
    const std::size_t decoderBytes = bitmapBytes + bitmapBytes / 2 + (std::size_t{32} << 20);
    d.info.mem->max_memory_to_use = static_cast<long>(decoderBytes);
    bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    d.info.scale_num = 1;
    d.info.scale_denom = static_cast<unsigned>(reduction);
    jpeg_start_decompress(&d.info);
    d.rows = rowsFor(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
    if (cmyk) d.cmykRow.reset(new (std::nothrow) std::uint8_t[std::size_t{4} * d.info.output_width]);
    if (!d.rows.pixels || d.rows.bytesPerRow < std::size_t{ 4 } * d.info.output_width ||
        (cmyk && !d.cmykRow)) {
        reason = "out of memory for JPEG image";
        return false;
    }
    const int width = static_cast<int>(d.info.output_width), height = static_cast<int>(d.info.output_height);
    // Rows above and below the region are skipped (still read, not decoded to pixels), columns beside it
    // are cropped to whole blocks around it.
    JDIMENSION xoffset = 0, columns = d.info.output_width;
    int firstRow = 0, endRow = height;
    if (region) {
        // A margin of whole blocks around the region keeps the smoothing of subsampled colour at the
        // decoded area's edges away from the region's own pixels.
        constexpr int kMargin = 16;
        const int x0 = std::clamp(region->x - kMargin, 0, width),
                  x1 = std::clamp(region->x + region->width + kMargin, x0, width);
        firstRow = std::clamp(region->y - kMargin, 0, height);
        endRow = std::clamp(region->y + region->height + kMargin, firstRow, height);
        if (x1 > x0 && endRow > firstRow) {
            xoffset = static_cast<JDIMENSION>(x0);
            columns = static_cast<JDIMENSION>(x1 - x0);
            jpeg_crop_scanline(&d.info, &xoffset, &columns);
        } else {
            firstRow = endRow = 0;
        }
        if (!d.rows.cleared) {
            clearOutside(d.rows, width, height, static_cast<int>(xoffset),
                         static_cast<int>(xoffset + columns), firstRow, endRow);
        }
        if (firstRow > 0) jpeg_skip_scanlines(&d.info, static_cast<JDIMENSION>(firstRow));
    }
    while (static_cast<int>(d.info.output_scanline) < endRow) {
        std::uint8_t* target =
            d.rows.pixels + d.info.output_scanline * d.rows.bytesPerRow + std::size_t{ 4 } * xoffset;
        JSAMPROW row = cmyk ? d.cmykRow.get() : target;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
            reason = "JPEG data ends early";
            return false;
        }
        if (cmyk) cmykToRgba(row, target, columns);
    }
    if (d.info.output_scanline < d.info.output_height)
        jpeg_skip_scanlines(&d.info, d.info.output_height - d.info.output_scanline);
    jpeg_finish_decompress(&d.info);
    return true;
}

}  // namespace

bool JpegCodec::decodeInto(const std::uint8_t* bytes, std::size_t size, const RowsFor& rowsFor, int reduction,
                           std::string* error, const Region* region) {
    if (!bytes || size == 0 || size > kMaxFileBytes) return refuse(error, "no JPEG data");
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) {
        return refuse(error, "unsupported JPEG reduction");
    }
    Decoding decoding;
    decoding.info.err = jpeg_std_error(&decoding.errors.manager);
    decoding.errors.manager.error_exit = stopDecoding;
    decoding.errors.manager.emit_message = onMessage;
    std::string reason;
    if (!runDecoder(decoding, bytes, size, rowsFor, reduction, region, reason)) return refuse(error, reason);
    return true;
}

std::shared_ptr<Image> JpegCodec::decode(const std::uint8_t* bytes, std::size_t size, std::string* error,
                                         int reduction) {
    Bitmap bitmap;
    auto intoBitmap = [&](int width, int height) {
        bitmap = Bitmap::allocate(width, height, true);
        return bitmap.isNull() ? Rows{} : Rows{ bitmap.mutablePixels(), bitmap.bytesPerRow() };
    };
    if (!decodeInto(bytes, size, intoBitmap, reduction, error)) return nullptr;
    return std::make_shared<Image>(std::move(bitmap), 1, readOrientation(bytes, size));
}

Image::Orientation JpegCodec::orientation(const std::uint8_t* bytes, std::size_t size) {
    return bytes && size > 0 ? readOrientation(bytes, size) : Image::Up;
}

std::optional<std::pair<int, int>> JpegCodec::pixelSize(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0 || size > kMaxFileBytes) return std::nullopt;
    Handle handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!handle ||
        tjDecompressHeader3(handle.get(), bytes, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return std::pair{ width, height };
}

std::shared_ptr<Image> JpegCodec::decode(const Data& bytes, std::string* error) {
    return decode(bytes.data(), bytes.size(), error);
}

std::shared_ptr<Image> JpegCodec::decodeFile(const std::string& path, std::string* error) {
    auto bytes = readFile(path, kMaxFileBytes);
    if (!bytes) {
        refuse(error, "cannot read " + path);
        return nullptr;
    }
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
