/*
 * Allocates a frame's memory and keeps its lock count from falling below zero; locking only
 * decides whether the address is handed out, and the memory stays in place throughout.
 */
#include "platform/graphics/PixelBuffer.h"

#include <new>

namespace platform {

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, std::size_t bytesPerRow,
                                                 std::uint32_t pixelFormat, std::size_t dataSize) {
    if (width < 0 || height < 0) return nullptr;
    // With no size given, 4 rows of 64 bytes make 256 bytes.
    if (dataSize == 0) dataSize = static_cast<std::size_t>(height) * bytesPerRow;
    try {
        return std::make_shared<PixelBuffer>(width, height, bytesPerRow, pixelFormat,
                                             std::vector<std::uint8_t>(dataSize));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PixelBuffer::PixelBuffer(int width, int height, std::size_t bytesPerRow, std::uint32_t pixelFormat,
                         std::vector<std::uint8_t> memory)
    : m_width(width),
      m_height(height),
      m_bytesPerRow(bytesPerRow),
      m_pixelFormat(pixelFormat),
      m_memory(std::move(memory)) {}

void PixelBuffer::unlockBaseAddress() {
    // An unlock without a lock is ignored, so the next lock still yields an address.
    if (m_lockCount > 0) --m_lockCount;
}

}  // namespace platform
