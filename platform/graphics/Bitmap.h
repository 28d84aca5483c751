#pragma once
// Decoded pixels as images and drawing share them: RGBA8, colour premultiplied by alpha, top row first.
// A handle: copies share the same pixels, which are not changed once the bitmap is handed on. An opaque
// bitmap's alpha bytes are ignored (read as 255). Safe to pass between threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Bitmap {
  public:
    // A null bitmap.
    Bitmap() = default;

    // New uncleared pixels with rows of 4 * width bytes; null when the size is beyond
    // imageSizeAllowed or the memory cannot be had. Its maker fills them through mutablePixels().
    static Bitmap allocate(int width, int height, bool opaque);
    // Over pixels that someone else keeps alive until release runs, once, when the last copy goes (or
    // at once when the size is refused and a null bitmap is answered).
    static Bitmap wrap(int width, int height, std::size_t bytesPerRow, const std::uint8_t* pixels,
                       bool opaque, std::function<void()> release);

    bool isNull() const { return !m_storage; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t bytesPerRow() const { return m_bytesPerRow; }
    bool isOpaque() const { return m_opaque; }
    const std::uint8_t* pixels() const { return m_storage.get(); }
    const std::uint8_t* row(int y) const { return pixels() + static_cast<std::size_t>(y) * m_bytesPerRow; }
    // REQUIRES: the bitmap came from allocate() and has not been handed on yet.
    std::uint8_t* mutablePixels() const { return const_cast<std::uint8_t*>(m_storage.get()); }

  private:
    int m_width{0};
    int m_height{0};
    std::size_t m_bytesPerRow{0};
    bool m_opaque{false};
    std::shared_ptr<const std::uint8_t> m_storage;
};

}  // namespace platform
