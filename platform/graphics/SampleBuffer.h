#pragma once
// One frame as the capture pipeline delivers it: the frame's pixel buffer and its presentation time.
// A value; the pixel buffer is shared with the pipeline.

#include <memory>

#include "platform/graphics/PixelBuffer.h"

namespace platform {

class SampleBuffer {
  public:
    SampleBuffer(std::shared_ptr<PixelBuffer> imageBuffer, double presentationTime)
        : m_imageBuffer(std::move(imageBuffer)), m_presentationTime(presentationTime) {}

    PixelBuffer* imageBuffer() const { return m_imageBuffer.get(); }
    double presentationTime() const { return m_presentationTime; }

  private:
    std::shared_ptr<PixelBuffer> m_imageBuffer;
    double m_presentationTime{0};
};

}  // namespace platform
