#pragma once
// Steps of the capture layer that a test can make the platform refuse, so that every failure path of a
// camera user can be acted out: each factory and each "can add" answers nothing or false while its step
// is refused. Safe from any thread; off unless a test switches a step on.

namespace platform {

class CaptureFaults {
public:
    enum class Step {
        Session,         // CaptureSession::create
        Device,          // CaptureDevice::defaultDevice
        Input,           // CaptureDeviceInput::create
        AddInput,        // CaptureSession::canAddInput
        VideoOutput,     // VideoDataOutput::create
        AddVideoOutput,  // CaptureSession::canAddOutput for a video output
        Queue,           // CaptureFaults::queueAllowed: the capture queue of the session's user
        StillOutput,     // StillImageOutput::create
        AddStillOutput,  // CaptureSession::canAddOutput for a still output
        Count
    };

    static void refuse(Step step, bool refused = true);
    static bool refuses(Step step);
    // Back to refusing nothing.
    static void reset();
};

}  // namespace platform
