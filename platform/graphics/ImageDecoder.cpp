/*
 * Recognises PNG or JPEG by leading bytes, reads the declared dimensions and hands the bytes to
 * the matching codec only if both sides fit the caller's bound. Decoding goes through the size
 * check first, so a header that cannot be read also yields null.
 */
#include "platform/graphics/ImageDecoder.h"

#include <cstring>

#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace platform {
namespace {

constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

bool isPng(const Data& bytes) {
    // 24 bytes cover the signature (8), chunk length (4), type (4), width (4) and height (4), so
    // pixelSize can read up to offset 23 without another length check.
    return bytes.size() >= 24 && std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) == 0;
}

bool isJpeg(const Data& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

std::uint32_t bigEndian(const Data& bytes, size_t at) {
    return (std::uint32_t{ bytes[at] } << 24) | (std::uint32_t{ bytes[at + 1] } << 16) |
           (std::uint32_t{ bytes[at + 2] } << 8) | std::uint32_t{ bytes[at + 3] };
}

}  // namespace

std::optional<std::pair<int, int>> ImageDecoder::pixelSize(const Data& bytes) {
    if (isPng(bytes)) {
        // The first chunk is IHDR: width and height right after its length and type.
        if (std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        std::uint32_t width = bigEndian(bytes, 16), height = bigEndian(bytes, 20);
        if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
        return std::pair{ static_cast<int>(width), static_cast<int>(height) };
    }
    if (!isJpeg(bytes)) return std::nullopt;
    return JpegCodec::pixelSize(bytes.data(), bytes.size());
}

std::shared_ptr<Image> ImageDecoder::decode(const Data& bytes, int maxSide) {
    auto size = pixelSize(bytes);
    if (!size || size->first > maxSide || size->second > maxSide) return nullptr;
    // A size was found, so bytes that are not PNG have already passed the JPEG test.
    return isPng(bytes) ? PngCodec::decode(bytes) : JpegCodec::decode(bytes);
}

}  // namespace platform
