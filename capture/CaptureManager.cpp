/*
 * Builds the camera pipeline and passes its results to a weakly held delegate. captureManager()
 * makes the shared object through init(), which wires device, input, video output and still output
 * into one session. Frames then travel from the video output over the capture queue to
 * captureOutput(), and a still travels from takePhoto() to stillCompleted() and on to the main
 * thread. Session starts, stops and preset switches share m_sessionMutex, the delegate has a mutex
 * of its own, and an atomic flag admits one still at a time.
 */
#include "capture/CaptureManager.h"

#include <algorithm>

#include "platform/foundation/Console.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/media/CaptureFaults.h"

namespace folivan {

namespace {

using platform::CaptureFaults;
using platform::Console;

// Guards g_shared. It is held while init() runs, so a second thread waits for the first one's
// manager; init() must not call captureManager(), since this mutex is not recursive.
std::mutex g_sharedMutex;
std::shared_ptr<CaptureManager> g_shared;

// Lets each set-up step in init() log and leave in one statement. The half-built manager loses its
// only owner on that return, and its destructor takes down whatever was already made.
std::shared_ptr<CaptureManager> failed(const char* message) {
    Console::write(message);
    return nullptr;
}

}  // namespace

std::shared_ptr<CaptureManager> CaptureManager::captureManager() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) g_shared = init();
    return g_shared;
}

void CaptureManager::resetSharedForTesting() {
    std::lock_guard lock(g_sharedMutex);
    // Stopping comes first because others may still hold the manager; dropping this reference
    // alone would leave its session running for them.
    if (g_shared) g_shared->stopCapture();
    g_shared.reset();
}

std::shared_ptr<CaptureManager> CaptureManager::init() {
    auto manager = std::make_shared<CaptureManager>();
    manager->m_captureSession = platform::CaptureSession::create();
    if (!manager->m_captureSession) return failed("avcapturesession is nil");
    manager->m_captureDevice = platform::CaptureDevice::defaultDevice();
    if (!manager->m_captureDevice) return failed("device is nil");
    auto& device = *manager->m_captureDevice;
    // A device that can't be locked is not fatal: the manager is still built and the camera keeps
    // the modes it had. Each mode is asked for before it is set, so a camera without flash or
    // torch passes through here too.
    if (device.lockForConfiguration()) {
        if (device.isFlashModeSupported(2)) device.setFlashMode(2);
        if (device.isTorchModeSupported(0)) device.setTorchMode(0);
        if (device.isFocusModeSupported(2)) {
            device.setFocusPointOfInterest({ 0.5, 0.5 });
            device.setFocusMode(2);
        }
        if (device.isExposureModeSupported(2)) {
            device.setExposurePointOfInterest({ 0.5, 0.5 });
            device.setExposureMode(2);
        }
        device.unlockForConfiguration();
    } else {
        Console::write("Failed to lock camera for configuration.");
    }
    auto& session = *manager->m_captureSession;
    manager->m_videoInput = platform::CaptureDeviceInput::create(manager->m_captureDevice);
    if (!manager->m_videoInput) return failed("capture input is nil");
    if (!session.canAddInput(*manager->m_videoInput)) return failed("Failed to add camera input");
    session.addInput(manager->m_videoInput);

    manager->m_videoOutput = platform::VideoDataOutput::create();
    if (!manager->m_videoOutput) return failed("capture output is nil");
    if (!session.canAddOutput(*manager->m_videoOutput)) return failed("Failed to add video output");
    session.addOutput(manager->m_videoOutput);
    manager->m_videoOutput->setPixelFormat(platform::PixelBuffer::kFormatBGRA);
    // Frames that come in while the delegate is still busy with an earlier one are dropped instead
    // of piling up, so a slow analysis lowers the frame rate but doesn't build a backlog.
    manager->m_videoOutput->setAlwaysDiscardsLateVideoFrames(true);

    if (CaptureFaults::refuses(CaptureFaults::Step::Queue)) return failed("capture queue is nil");
    manager->m_captureQueue = std::make_shared<platform::DispatchQueue>("folivanQueue");
    // The manager owns the output and the output keeps this callback. A shared pointer in it would
    // close a cycle and the manager would never be destroyed; the weak one is locked for the
    // length of each frame.
    std::weak_ptr<CaptureManager> weak = manager;
    manager->m_videoOutput->setSampleBufferDelegate(
        [weak](const platform::SampleBuffer& sample) {
            if (auto self = weak.lock()) self->captureOutput(sample);
        },
        manager->m_captureQueue);

    manager->m_photoOutput = platform::StillImageOutput::create();
    if (!manager->m_photoOutput) return failed("capture stillImageOutput is nil");
    if (!session.canAddOutput(*manager->m_photoOutput)) return failed("Failed to add still image output");
    session.addOutput(manager->m_photoOutput);
    manager->m_photoOutput->setOutputCodec("jpeg");
    return manager;
}

// Also runs for a manager that init() gave up on, hence the null checks. The callback is taken off
// before the session stops, so that no new frames are sent here during teardown.
CaptureManager::~CaptureManager() {
    if (m_photoOutput) Console::write("WARNING ---------- capture session should not be released");
    if (m_videoOutput) m_videoOutput->setSampleBufferDelegate({}, nullptr);
    if (m_captureSession) m_captureSession->stopRunning();
}

void CaptureManager::startCapture() {
    std::lock_guard lock(m_sessionMutex);
    m_captureSession->startRunning();
    // Support is tested before the lock is tried, so the lock is taken only when there is a mode
    // to set and the unlock in the body matches it.
    if (m_captureDevice->isTorchModeSupported(0) && m_captureDevice->lockForConfiguration()) {
        m_captureDevice->setTorchMode(0);
        m_captureDevice->unlockForConfiguration();
    }
}

void CaptureManager::stopCapture() {
    std::lock_guard lock(m_sessionMutex);
    if (m_captureSession->isRunning()) m_captureSession->stopRunning();
}

// Stops a running session, changes the preset and starts it again, all under the mutex, so a
// stopCapture() from another thread can't fall between reading wasRunning and the restart. Asking
// for the preset already in use returns early and spares the viewfinder that interruption.
void CaptureManager::setSessionPreset(const std::string& preset) {
    std::lock_guard lock(m_sessionMutex);
    auto& session = *m_captureSession;
    if (session.sessionPreset() == preset) return;
    const bool wasRunning = session.isRunning();
    if (wasRunning) session.stopRunning();
    session.beginConfiguration();
    if (session.canSetSessionPreset(preset)) {
        session.setSessionPreset(preset);
    } else {
        // A refused preset only leaves this line; the session goes on with its former preset, and
        // commit and restart still follow.
        Console::write("Failed to set session preset: " + preset);
    }
    session.commitConfiguration();
    if (wasRunning) session.startRunning();
}

std::shared_ptr<platform::CaptureConnection> CaptureManager::connectionWithMediaType(
    const std::string& mediaType,
    const std::vector<std::shared_ptr<platform::CaptureConnection>>& connections) {
    for (const auto& connection : connections) {
        const auto& types = connection->inputPortMediaTypes;
        if (std::find(types.begin(), types.end(), mediaType) != types.end()) return connection;
    }
    return nullptr;
}

bool CaptureManager::hasFlash() const { return m_videoInput->device()->hasFlash(); }

int CaptureManager::flashMode() const { return m_videoInput->device()->flashMode(); }

// An unsupported mode, the current mode or a failed lock all end without a change and without a
// report, so a caller that shows the mode should read flashMode() afterwards.
void CaptureManager::setFlashMode(int mode) {
    auto& device = *m_videoInput->device();
    if (!device.isFlashModeSupported(mode) || device.flashMode() == mode) return;
    if (!device.lockForConfiguration()) return;
    device.setFlashMode(mode);
    device.unlockForConfiguration();
}

// The lock ends with this call, before the caller uses the result. A delegate may therefore call
// setDelegate() from inside a callback without deadlock, and the strong pointer keeps it alive
// until the callback returns.
std::shared_ptr<CaptureManagerDelegate> CaptureManager::delegate() const {
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void CaptureManager::setDelegate(std::weak_ptr<CaptureManagerDelegate> delegate) {
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}

void CaptureManager::captureOutput(const platform::SampleBuffer& sample) {
    if (m_noVideoProcessing) return;
    kes_image_struct* image = kes_image_from_sample_buffer(sample, 0);
    if (!image) return;
    if (auto receiver = delegate()) receiver->captureManagerGotImage(image);
    // Runs with or without a delegate, as the image was made before the delegate was looked up. A
    // receiver that needs the pixels for longer must copy them.
    kes_image_release(image);
}

void CaptureManager::takePhoto() {
    bool expected = false;
    // Test and set are one atomic step: of two quick calls, the first turns false into true and
    // goes on, the second finds true and returns without telling the delegate.
    if (!m_isTakingPhoto.compare_exchange_strong(expected, true)) return;
    auto connection = connectionWithMediaType(platform::kMediaTypeVideo, m_photoOutput->connections());
    std::weak_ptr<CaptureManager> weak = weak_from_this();
    m_photoOutput->captureStillImageAsynchronously(
        connection,
        [weak](std::shared_ptr<platform::StillSampleBuffer> buffer, std::optional<std::string> error) {
            if (auto self = weak.lock()) self->stillCompleted(std::move(buffer), std::move(error));
        });
}

void CaptureManager::stillCompleted(std::shared_ptr<platform::StillSampleBuffer> buffer,
                                    std::optional<std::string> error) {
    // A buffer decides the outcome even if an error comes with it. The EXIF entry is added only
    // after a decoded picture, so entry 0, when present, is the picture.
    if (buffer) {
        PhotoMetadata metadata;
        const platform::Data jpeg = platform::StillImageOutput::jpegStillImageDataRepresentation(*buffer);
        if (auto image = platform::JpegCodec::decode(jpeg)) {
            metadata.emplace_back(std::move(image));
            if (buffer->exif) metadata.emplace_back(*buffer->exif);
        }
        // sync waits for the main thread to finish the block, which is why the block may capture
        // the local metadata by reference.
        platform::DispatchQueue::main().sync([&] {
            if (auto receiver = delegate()) receiver->captureManagerTookPhotoWithMetadata(metadata);
        });
    } else {
        // A still with neither picture nor error still has to reach the camera, which has stopped its
        // analysis and its buttons until it hears back.
        const std::string message = error.value_or("The camera gave neither a picture nor an error");
        platform::DispatchQueue::main().sync([&] {
            if (auto receiver = delegate()) receiver->captureManagerFailedToTakePhoto(message);
        });
    }
    // Cleared only after the delegate has returned, on both paths; a takePhoto() made from inside
    // either callback is therefore ignored.
    m_isTakingPhoto = false;
}

}  // namespace folivan
