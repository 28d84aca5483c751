#pragma once
// A camera that a test drives: it hands out the frames and stills the test queued, in order, and no
// more; frame() waits for the next queued frame until the session stops. Safe from any thread.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/media/FrameSource.h"

namespace platform {

class ScriptedFrameSource : public FrameSource {
public:
    std::string name() const override { return "script"; }
    std::shared_ptr<PixelBuffer> frame(int width, int height) override;
    StillCapture still() override;
    void interrupt() override;

    void pushFrame(std::shared_ptr<PixelBuffer> frame);
    void pushStill(StillCapture still);
    // The frame size the session asked for last.
    Size requestedSize() const;
    // Queued frames the session has not taken yet.
    size_t pendingFrameCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::shared_ptr<PixelBuffer>> m_frames;
    std::deque<StillCapture> m_stills;
    bool m_interrupted{ false };
    Size m_requested;
};

}  // namespace platform
