#pragma once
// PNG files to images and back through libpng, for tests and pictures. Decoding honours transparency
// (pixels come out premultiplied); encoding writes the stored pixels, without orientation. Broken or
// hostile input gets an error, never a crash or an allocation beyond the size limits. Any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace platform {

class PngCodec {
  public:
    static std::shared_ptr<Image> decode(const Data& bytes, std::string* error = nullptr);
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr);
    static std::optional<Data> encode(const Image& image, std::string* error = nullptr);
};

}  // namespace platform
