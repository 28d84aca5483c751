#pragma once
// A capture session: one device input, a video output and a still output, a preset that sets the frame
// size ("Photo" 640 x 480, "Medium" 480 x 360, "High" 640 x 480 to start with), and a frame thread that
// pulls landscape BGRA frames from the device's source while the session runs. While the application is in
// the background the session is interrupted: it keeps running but takes no frame, and goes on by itself
// when the application comes back. Starting, stopping and preset changes are serialised, since the camera
// starts the session from two threads. A session still running when the process ends has its frame thread
// stopped then. Shared; safe from any thread.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/CaptureOutput.h"

namespace platform {

inline const std::string kSessionPresetPhoto = "Photo";
inline const std::string kSessionPresetMedium = "Medium";
inline const std::string kSessionPresetHigh = "High";

class CaptureSession {
public:
    static std::shared_ptr<CaptureSession> create();
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    bool canAddInput(const CaptureDeviceInput& input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    bool canAddOutput(const CaptureOutput& output) const;
    void addOutput(std::shared_ptr<CaptureOutput> output);

    void beginConfiguration();
    void commitConfiguration();
    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);
    std::string sessionPreset() const;
    // The frame size of a preset, landscape.
    static Size frameSize(const std::string& preset);

    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }
    // The application is in the background: no frame is taken, though the session runs.
    bool isInterrupted() const { return m_interrupted; }
    void setInterrupted(bool interrupted);
    // How often the session was started and stopped (tests see a preset switch restart it).
    int startCount() const { return m_startCount; }

private:
    struct Pump;
    // The frame thread, started and stopped under the run lock.
    void startPump();
    void stopPump();
    void pump(Pump& control);

    // Configuration (inputs, outputs) and the preset; starting and stopping.
    mutable std::recursive_mutex m_mutex;
    mutable std::mutex m_presetMutex;
    std::mutex m_runMutex;
    std::shared_ptr<CaptureDeviceInput> m_input;
    std::shared_ptr<VideoDataOutput> m_videoOutput;
    std::shared_ptr<StillImageOutput> m_stillOutput;
    std::string m_preset{ kSessionPresetHigh };
    std::atomic<bool> m_running{ false };
    std::atomic<bool> m_interrupted{ false };
    std::atomic<int> m_startCount{ 0 };
    std::shared_ptr<Pump> m_pump;
    // Ready once the frame thread has left its loop.
    std::future<void> m_pumpEnded;
    double m_startTime{ 0 };
};

}  // namespace platform
