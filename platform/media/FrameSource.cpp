/*
 * Helpers for the sources: a BGRA buffer with four bytes a pixel plus padding in each row (640
 * pixels and 16 bytes of padding make 2576), and the EXIF dictionary with a still's size.
 */
#include "platform/media/FrameSource.h"

namespace platform {

std::shared_ptr<PixelBuffer> makeBGRAFrame(int width, int height, std::size_t padding) {
    return PixelBuffer::create(width, height, 4 * static_cast<std::size_t>(width) + padding,
                               PixelBuffer::kFormatBGRA);
}

Value stillExif(int width, int height) {
    return Value(Dictionary{ { "PixelXDimension", Value(static_cast<std::int64_t>(width)) },
                             { "PixelYDimension", Value(static_cast<std::int64_t>(height)) },
                             { "ColorSpace", Value(static_cast<std::int64_t>(1)) } });
}

}  // namespace platform
