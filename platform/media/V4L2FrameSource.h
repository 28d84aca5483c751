#pragma once
// The "camera": a Video4Linux2 device read through libv4l2, which converts whatever the device sends to
// BGR24; rows are widened to BGRA. The device paces the frames. Frames and stills are read on the
// calling thread, one at a time (a lock keeps the device to one reader).

#include <atomic>
#include <mutex>
#include <string>

#include "platform/media/FrameSource.h"

namespace platform {

class V4L2FrameSource : public FrameSource {
public:
    // The first /dev/video* path, or empty when there is none.
    static std::string firstDevicePath();
    // Null (with a console line) when the path is empty or the device cannot be opened as a camera.
    static std::shared_ptr<V4L2FrameSource> open(const std::string& path);
    ~V4L2FrameSource() override;

    std::string name() const override { return "camera"; }
    std::shared_ptr<PixelBuffer> frame(int width, int height) override;
    StillCapture still() override;
    void interrupt() override { m_interrupted = true; }

    explicit V4L2FrameSource(int descriptor) : m_descriptor(descriptor) {}

private:
    // Reads one BGR24 frame near width x height; false when the device fails or was interrupted.
    bool read(int width, int height, Data& pixels, int& shownWidth, int& shownHeight,
              std::size_t& bytesPerRow);

    std::mutex m_mutex;
    const int m_descriptor;
    int m_width{ 0 };
    int m_height{ 0 };
    int m_shownWidth{ 0 };
    int m_shownHeight{ 0 };
    std::size_t m_bytesPerRow{ 0 };
    std::size_t m_imageSize{ 0 };
    std::atomic<bool> m_interrupted{ false };
};

}  // namespace platform
