#pragma once
// JPEG files to images and back, with the EXIF orientation read on decoding and written on encoding
// (libexif): decoding through libjpeg-turbo's libjpeg API, row by row into the bitmap under a memory
// limit, encoding through TurboJPEG. Grey and CMYK files decode to RGBA. Broken or hostile input gets an
// error, never a crash, an exit or an allocation beyond the image size limits. Stateless; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace platform {

class JpegCodec {
  public:
    // Null, with the reason in error when given, for anything that is not a whole, decodable JPEG
    // within imageSizeAllowed. A reduction of 2, 4 or 8 decodes that many times fewer pixels in each
    // direction (the decoder scales while it decodes).
    static std::shared_ptr<Image> decode(const std::uint8_t* bytes, std::size_t size,
                                         std::string* error = nullptr, int reduction = 1);
    static std::shared_ptr<Image> decode(const Data& bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr);

    // Where decodeInto writes the picture: rows of at least 4 * width bytes; null pixels refuse it.
    // Cleared rows hold zeros already, so what lies beyond a region is left untouched.
    struct Rows {
        std::uint8_t* pixels{ nullptr };
        std::size_t bytesPerRow{ 0 };
        bool cleared{ false };
    };
    // Called once the decoded size is known (after the size checks), before any row is written.
    using RowsFor = std::function<Rows(int width, int height)>;
    // A rectangle of the decoded picture, in its pixels (after any reduction).
    struct Region {
        int x{ 0 }, y{ 0 }, width{ 0 }, height{ 0 };
    };
    // Decodes as decode() does, straight into the caller's rows as stored (the orientation is not
    // applied). With a region, its pixels come out as a whole decode gives them, a margin of whole blocks
    // around it is decoded with them, and every pixel beyond is set to 0 (rows outside are read but not
    // decoded to pixels). False, with the reason in error, when decode() would answer null or rowsFor
    // refuses.
    static bool decodeInto(const std::uint8_t* bytes, std::size_t size, const RowsFor& rowsFor, int reduction,
                           std::string* error = nullptr, const Region* region = nullptr);
    // The orientation the file's EXIF gives (Up without one).
    static Image::Orientation orientation(const std::uint8_t* bytes, std::size_t size);
    // Width and height as the header declares them; nothing for bytes that are not a JPEG.
    static std::optional<std::pair<int, int>> pixelSize(const std::uint8_t* bytes, std::size_t size);

    // The stored pixels at a quality in (0, 1] (values outside are clamped into it), 4:2:0, with the
    // image's orientation in EXIF. Nothing when the quality is not a number or encoding fails.
    static std::optional<Data> encode(const Image& image, double quality, std::string* error = nullptr);
};

}  // namespace platform
