/*
 * Runs a frame thread that pulls pictures from the input's device and hands them to the video
 * output. startRunning(), stopRunning() and setInterrupted() change state under the run lock, and
 * ask for the thread only while the session runs and is not interrupted. The thread itself never
 * takes the run lock, which lets stopPump() wait for its end while holding it. Device and video
 * output are picked up once per thread, so those added later serve from the next start; the preset
 * is read anew for each frame.
 */
#include "platform/media/CaptureSession.h"

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/CaptureFaults.h"

namespace platform {

std::shared_ptr<CaptureSession> CaptureSession::create() {
    if (CaptureFaults::refuses(CaptureFaults::Step::Session)) return nullptr;
    return std::make_shared<CaptureSession>();
}

// What stops one run of the frame thread, from the session or from the ending process.
struct CaptureSession::Pump {
    std::atomic<bool> running{ true };
    // The ending process may still hold this after the session has let go of its camera.
    std::weak_ptr<CaptureDevice> device;

    void stop() {
        // The flag is cleared before the source is interrupted, so a frame() call that returns
        // finds it false. In the other order the thread could go round again and block in a new
        // call.
        running = false;
        if (auto camera = device.lock()) camera->source().interrupt();
    }
};

CaptureSession::CaptureSession() {
    // The camera is the foreground's: a hidden application neither films nor spends the processor on it.
    followApplicationBackground(this, [this](bool inBackground) { setInterrupted(inBackground); });
}

CaptureSession::~CaptureSession() {
    // The observer goes first, so that a background change cannot start the thread again after it
    // has been stopped.
    NotificationCenter::defaultCenter().removeObserver(this);
    stopRunning();
}

bool CaptureSession::canAddInput(const CaptureDeviceInput&) const {
    std::lock_guard lock(m_mutex);
    return !m_input && !CaptureFaults::refuses(CaptureFaults::Step::AddInput);
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
    std::lock_guard lock(m_mutex);
    m_input = std::move(input);
    // Input and still output may come in either order; whichever is added second links the device
    // to the output.
    if (m_stillOutput) m_stillOutput->setDevice(m_input->device());
}

bool CaptureSession::canAddOutput(const CaptureOutput& output) const {
    std::lock_guard lock(m_mutex);
    // The output's type picks its slot, and each slot takes one output. An output of any other
    // type is refused.
    if (dynamic_cast<const VideoDataOutput*>(&output)) {
        return !m_videoOutput && !CaptureFaults::refuses(CaptureFaults::Step::AddVideoOutput);
    }
    if (dynamic_cast<const StillImageOutput*>(&output)) {
        return !m_stillOutput && !CaptureFaults::refuses(CaptureFaults::Step::AddStillOutput);
    }
    return false;
}

void CaptureSession::addOutput(std::shared_ptr<CaptureOutput> output) {
    std::lock_guard lock(m_mutex);
    output->addConnection(std::make_shared<CaptureConnection>(CaptureConnection{ { kMediaTypeVideo } }));
    if (auto video = std::dynamic_pointer_cast<VideoDataOutput>(output)) m_videoOutput = video;
    if (auto still = std::dynamic_pointer_cast<StillImageOutput>(output)) {
        m_stillOutput = still;
        if (m_input) still->setDevice(m_input->device());
    }
}

// The lock stays held until commitConfiguration(), which must be called on the same thread. Being
// recursive, it still lets that thread call the add methods in between.
void CaptureSession::beginConfiguration() { m_mutex.lock(); }

void CaptureSession::commitConfiguration() { m_mutex.unlock(); }

bool CaptureSession::canSetSessionPreset(const std::string& preset) const {
    return preset == kSessionPresetPhoto || preset == kSessionPresetMedium || preset == kSessionPresetHigh;
}

void CaptureSession::setSessionPreset(const std::string& preset) {
    std::lock_guard lock(m_presetMutex);
    // An unknown preset is ignored and the previous one stays.
    if (canSetSessionPreset(preset)) m_preset = preset;
}

std::string CaptureSession::sessionPreset() const {
    std::lock_guard lock(m_presetMutex);
    return m_preset;
}

Size CaptureSession::frameSize(const std::string& preset) {
    if (preset == kSessionPresetMedium) return { 480, 360 };
    return { 640, 480 };
}

void CaptureSession::startRunning() {
    std::lock_guard lock(m_runMutex);
    if (m_running) return;
    m_running = true;
    ++m_startCount;
    // Frame times count from here, and an interruption does not reset them: a start at 100.0 and a
    // frame at 102.5 give 2.5.
    m_startTime = Clock::now();
    // A start in the background only records the wish to run; setInterrupted(false) then starts
    // the thread.
    if (!m_interrupted) startPump();
}

void CaptureSession::stopRunning() {
    std::lock_guard lock(m_runMutex);
    if (!m_running) return;
    m_running = false;
    stopPump();
}

void CaptureSession::setInterrupted(bool interrupted) {
    std::lock_guard lock(m_runMutex);
    // Repeated notices end here, so a second thread is never started over a running one.
    if (m_interrupted == interrupted) return;
    m_interrupted = interrupted;
    if (!m_running) return;
    Console::write(interrupted ? "Capture session interrupted: the application is in the background"
                               : "Capture session interruption ended");
    interrupted ? stopPump() : startPump();
}

void CaptureSession::startPump() {
    auto control = std::make_shared<Pump>();
    {
        std::lock_guard configuration(m_mutex);
        if (m_input) control->device = m_input->device();
    }
    auto ended = std::make_shared<std::promise<void>>();
    m_pump = control;
    m_pumpEnded = ended->get_future();
    auto body = [this, control, ended] {
        pump(*control);
        ended->set_value();
    };
    // If no thread was started, the promise is fulfilled here, since stopPump() would otherwise
    // wait for it forever.
    if (!BackgroundThreads::start(body, [control] { control->stop(); })) ended->set_value();
}

void CaptureSession::stopPump() {
    if (!m_pump) return;
    m_pump->stop();
    // Waits until the thread is done with this session, whose members it uses through a plain
    // pointer.
    m_pumpEnded.get();
    m_pump.reset();
}

void CaptureSession::pump(Pump& control) {
    std::shared_ptr<VideoDataOutput> output;
    {
        std::lock_guard lock(m_mutex);
        output = m_videoOutput;
    }
    auto device = control.device.lock();
    if (!device || !output) return;
    while (control.running) {
        // The preset has a lock of its own, so a configuration in progress never holds up a frame.
        const Size size = frameSize(sessionPreset());
        auto frame = device->source().frame(static_cast<int>(size.width), static_cast<int>(size.height));
        // Checked again because frame() may have blocked for long; a picture that arrives after
        // the stop is not delivered.
        if (!control.running) break;
        if (frame) output->deliver(SampleBuffer(frame, Clock::now() - m_startTime));
    }
}

}  // namespace platform
