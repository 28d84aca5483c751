/*
 * Passes queued frames and stills between threads through two queues under one mutex. A push wakes
 * frame(), which blocks while its queue is empty; still() fails at once instead of waiting.
 * interrupt() leaves a flag that one frame() call uses up.
 */
#include "platform/media/ScriptedFrameSource.h"

namespace platform {

std::shared_ptr<PixelBuffer> ScriptedFrameSource::frame(int width, int height) {
    std::unique_lock lock(m_mutex);
    // Recorded before the wait, so the request can be seen while this call still blocks.
    m_requested = { static_cast<double>(width), static_cast<double>(height) };
    m_condition.wait(lock, [this] { return m_interrupted || !m_frames.empty(); });
    // Interruption goes before queued frames, which stay for later calls. Because the flag
    // persists, an interrupt() made before the wait is not lost.
    if (m_interrupted) {
        m_interrupted = false;
        return nullptr;
    }
    auto frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

StillCapture ScriptedFrameSource::still() {
    std::lock_guard lock(m_mutex);
    if (m_stills.empty()) return StillCapture::failure("No still was scripted");
    StillCapture still = std::move(m_stills.front());
    m_stills.pop_front();
    return still;
}

void ScriptedFrameSource::interrupt() {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    m_condition.notify_all();
}

void ScriptedFrameSource::pushFrame(std::shared_ptr<PixelBuffer> frame) {
    std::lock_guard lock(m_mutex);
    m_frames.push_back(std::move(frame));
    m_condition.notify_all();
}

void ScriptedFrameSource::pushStill(StillCapture still) {
    std::lock_guard lock(m_mutex);
    m_stills.push_back(std::move(still));
}

Size ScriptedFrameSource::requestedSize() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
}

size_t ScriptedFrameSource::pendingFrameCount() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

}  // namespace platform
