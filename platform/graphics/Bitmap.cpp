/*
 * Builds bitmap handles over pixel memory, with allocate() passing its new block to wrap() so that
 * both share one ownership scheme. The shared pointer's deleter runs the release callback when the
 * last copy goes.
 */
#include "platform/graphics/Bitmap.h"

#include <new>

#include "platform/graphics/ImageLimits.h"

namespace platform {

Bitmap Bitmap::allocate(int width, int height, bool opaque) {
    if (!imageSizeAllowed(width, height)) return {};
    std::size_t bytesPerRow = 4 * static_cast<std::size_t>(width);
    auto* memory = new (std::nothrow) std::uint8_t[bytesPerRow * static_cast<std::size_t>(height)];
    if (!memory) return {};
    return wrap(width, height, bytesPerRow, memory, opaque, [memory] { delete[] memory; });
}

Bitmap Bitmap::wrap(int width, int height, std::size_t bytesPerRow, const std::uint8_t* pixels, bool opaque,
                    std::function<void()> release) {
    // A refusal also runs release, so the caller gives up the pixels in either case and must not
    // free them again after a null result.
    if (!imageSizeAllowed(width, height) || bytesPerRow < 4 * static_cast<std::size_t>(width) || !pixels) {
        if (release) release();
        return {};
    }
    Bitmap bitmap;
    bitmap.m_width = width;
    bitmap.m_height = height;
    bitmap.m_bytesPerRow = bytesPerRow;
    bitmap.m_opaque = opaque;
    bitmap.m_storage =
        std::shared_ptr<const std::uint8_t>(pixels, [release = std::move(release)](const std::uint8_t*) {
            if (release) release();
        });
    return bitmap;
}

}  // namespace platform
