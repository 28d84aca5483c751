#pragma once
// The one owner of the camera: a capture session with the default device, frames to its delegate on the
// serial capture queue "folivanQueue" and stills on request, reported on the main thread. Made once on
// the main thread and kept for the whole process; frames arrive on the capture queue, stills complete on
// threads of their own.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "capture/CaptureManagerDelegate.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/CaptureSession.h"

namespace folivan {

class CaptureManager : public std::enable_shared_from_this<CaptureManager> {
public:
    // The shared manager, made on the first call; null after a set-up that failed, and every later call
    // tries again. Callers check.
    static std::shared_ptr<CaptureManager> captureManager();
    // The session built in full, or null after the step's console line.
    static std::shared_ptr<CaptureManager> init();
    ~CaptureManager();

    void startCapture();
    void stopCapture();
    void setSessionPreset(const std::string& preset);
    void takePhoto();
    bool hasFlash() const;
    // 0 off, 1 on, 2 automatic.
    int flashMode() const;
    void setFlashMode(int mode);

    // The first connection with an input port of the media type, or null.
    static std::shared_ptr<platform::CaptureConnection> connectionWithMediaType(
        const std::string& mediaType,
        const std::vector<std::shared_ptr<platform::CaptureConnection>>& connections);

    std::shared_ptr<CaptureManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CaptureManagerDelegate> delegate);
    bool noVideoProcessing() const { return m_noVideoProcessing; }
    void setNoVideoProcessing(bool noVideoProcessing) { m_noVideoProcessing = noVideoProcessing; }
    bool isTakingPhoto() const { return m_isTakingPhoto; }

    const std::shared_ptr<platform::CaptureSession>& captureSession() const { return m_captureSession; }
    const std::shared_ptr<platform::CaptureDevice>& captureDevice() const { return m_captureDevice; }
    const std::shared_ptr<platform::CaptureDeviceInput>& videoInput() const { return m_videoInput; }
    const std::shared_ptr<platform::VideoDataOutput>& videoOutput() const { return m_videoOutput; }
    const std::shared_ptr<platform::StillImageOutput>& photoOutput() const { return m_photoOutput; }

    // Tests: forgets the shared manager, so that the next captureManager() builds a new one.
    static void resetSharedForTesting();

    CaptureManager() = default;

private:
    void captureOutput(const platform::SampleBuffer& sample);
    void stillCompleted(std::shared_ptr<platform::StillSampleBuffer> buffer,
                        std::optional<std::string> error);

    std::shared_ptr<platform::CaptureSession> m_captureSession;
    std::shared_ptr<platform::CaptureDevice> m_captureDevice;
    std::shared_ptr<platform::CaptureDeviceInput> m_videoInput;
    std::shared_ptr<platform::VideoDataOutput> m_videoOutput;
    std::shared_ptr<platform::StillImageOutput> m_photoOutput;
    std::shared_ptr<platform::DispatchQueue> m_captureQueue;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<CaptureManagerDelegate> m_delegate;
    std::atomic<bool> m_noVideoProcessing{ false };
    std::atomic<bool> m_isTakingPhoto{ false };
    // Starting and preset switches come from the main thread and from a background thread.
    std::mutex m_sessionMutex;
};

}  // namespace folivan
