#pragma once
// JPEG files to images and back, with the EXIF orientation read on decoding and written on encoding
// (libexif): decoding through libjpeg-turbo's libjpeg API, row by row into the bitmap under a memory
// limit, encoding through TurboJPEG. Grey and CMYK files decode to RGBA. Broken or hostile input gets an
// error, never a crash, an exit or an allocation beyond the image size limits. Stateless; any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace platform {

class JpegCodec {
  public:
    // Null, with the reason in error when given, for anything that is not a whole, decodable JPEG
    // within imageSizeAllowed.
    static std::shared_ptr<Image> decode(const std::uint8_t* bytes, std::size_t size,
                                         std::string* error = nullptr);
    static std::shared_ptr<Image> decode(const Data& bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr);

    // The stored pixels at a quality in (0, 1] (values outside are clamped into it), 4:2:0, with the
    // image's orientation in EXIF. Nothing when the quality is not a number or encoding fails.
    static std::optional<Data> encode(const Image& image, double quality, std::string* error = nullptr);
};

}  // namespace platform
