#pragma once
// The "scene" camera: a generated page of text-like strokes on a textured ground, with sensor noise, a
// hand's jitter and a slow drift, 30 frames a second. It knows where the page's corners are in each
// frame, so a viewfinder fed by it can be checked. Safe from any thread.

#include <mutex>

#include "platform/media/FramePacer.h"
#include "platform/media/FrameSource.h"
#include "platform/media/SceneRenderer.h"

namespace platform {

class SceneFrameSource : public FrameSource {
public:
    // paced NO hands out frames as fast as they are asked for (tests and benchmarks).
    explicit SceneFrameSource(bool paced = true) : m_paced(paced) {}

    std::string name() const override { return "scene"; }
    std::shared_ptr<PixelBuffer> frame(int width, int height) override;
    StillCapture still() override;
    void interrupt() override { m_pacer.interrupt(); }

    // The page's corners in the last frame handed out, in its pixels.
    SceneCorners lastCorners() const;
    // The scene of frame number index at width x height.
    static SceneDescription sceneAt(int index, int width, int height);

private:
    const bool m_paced;
    FramePacer m_pacer;
    mutable std::mutex m_mutex;
    int m_frameIndex{ 0 };
    SceneCorners m_lastCorners{};
};

}  // namespace platform
