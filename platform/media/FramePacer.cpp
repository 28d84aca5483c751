/*
 * Counts each due time from the previous one rather than from the moment of waking, so small
 * delays do not add up.
 */
#include "platform/media/FramePacer.h"

namespace platform {

namespace {
constexpr auto kFrameInterval = std::chrono::microseconds(33333);
}

bool FramePacer::wait() {
    std::unique_lock lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // After a longer delay the count restarts from now, so missed frames are not made up in a
    // burst.
    if (m_next < now) m_next = now;
    const bool interrupted = m_condition.wait_until(lock, m_next, [this] { return m_interrupted; });
    m_interrupted = false;
    m_next += kFrameInterval;
    return !interrupted;
}

void FramePacer::interrupt() {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    m_condition.notify_all();
}

}  // namespace platform
