#pragma once
// Keeps a generated source to the camera's 30 frames a second: wait() sleeps until the next frame is due
// (or interrupt() ends the wait). Used by the frame thread of one session.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class FramePacer {
public:
    // Answers false when interrupted.
    bool wait();
    void interrupt();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::chrono::steady_clock::time_point m_next{};
    bool m_interrupted{ false };
};

}  // namespace platform
