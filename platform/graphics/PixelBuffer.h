#pragma once
// A camera frame's pixel memory, as the capture pipeline hands it out: width, height, a row stride that
// may exceed the packed row, a four-character format code and a base address that is readable between
// lockBaseAddress() and unlockBaseAddress(). Shared by the capture code and whoever reads the frame;
// one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class PixelBuffer {
  public:
    // Four-character codes packed first character highest.
    static constexpr std::uint32_t kFormatBGRA = 0x42475241;  // 'BGRA'

    // Memory of dataSize bytes (height * bytesPerRow when 0), cleared. Nothing when the sizes are
    // negative or the memory cannot be had.
    static std::shared_ptr<PixelBuffer> create(int width, int height, std::size_t bytesPerRow,
                                               std::uint32_t pixelFormat, std::size_t dataSize = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    std::uint32_t pixelFormatType() const { return m_pixelFormat; }
    std::size_t dataSize() const { return m_memory.size(); }

    // Locks may nest; the address is null while no lock is held.
    void lockBaseAddress() { ++m_lockCount; }
    void unlockBaseAddress();
    std::uint8_t* baseAddress() { return m_lockCount > 0 ? m_memory.data() : nullptr; }
    bool isLocked() const { return m_lockCount > 0; }

    PixelBuffer(int width, int height, std::size_t bytesPerRow, std::uint32_t pixelFormat,
                std::vector<std::uint8_t> memory);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

  private:
    int m_width{0};
    int m_height{0};
    std::size_t m_bytesPerRow{0};
    std::uint32_t m_pixelFormat{0};
    std::vector<std::uint8_t> m_memory;
    int m_lockCount{0};
};

}  // namespace platform
