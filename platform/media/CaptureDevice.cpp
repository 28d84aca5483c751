#include "platform/media/CaptureDevice.h"

#include "platform/foundation/Configuration.h"
#include "platform/media/CaptureFaults.h"
#include "platform/media/PhotoFolderSource.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/media/V4L2FrameSource.h"

namespace platform {

namespace {

// Guards g_standIn only.
std::mutex g_defaultMutex;
std::shared_ptr<CaptureDevice> g_standIn;

// A webcam has neither flash nor torch and focuses by itself; photos and scenes act as a phone camera.
CaptureDevice::Capabilities phoneCapabilities() {
    return { { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1, 2 }, false };
}

// Opens a new source on each call and keeps none. An empty setting means the real camera; an
// unknown name, or a photo folder or camera that does not open, gives null.
std::shared_ptr<CaptureDevice> configuredDevice() {
    const std::string source = Configuration::string("camera_source");
    if (source == "none") return nullptr;
    if (source == "photos") {
        auto photos = PhotoFolderSource::open(Configuration::string("camera_photos"));
        return photos ? std::make_shared<CaptureDevice>(std::move(photos), phoneCapabilities()) : nullptr;
    }
    if (source == "scene") {
        return std::make_shared<CaptureDevice>(std::make_shared<SceneFrameSource>(), phoneCapabilities());
    }
    if (source.empty() || source == "camera") {
        auto camera = V4L2FrameSource::open(V4L2FrameSource::firstDevicePath());
        return camera ? std::make_shared<CaptureDevice>(std::move(camera), CaptureDevice::Capabilities{})
                      : nullptr;
    }
    return nullptr;
}

}  // namespace

CaptureDevice::CaptureDevice(std::shared_ptr<FrameSource> source, Capabilities capabilities)
    : m_source(std::move(source)), m_capabilities(std::move(capabilities)) {}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice() {
    if (CaptureFaults::refuses(CaptureFaults::Step::Device)) return nullptr;
    {
        // The lock ends with this block, so opening a camera or folder does not hold up
        // setDefaultDevice.
        std::lock_guard lock(g_defaultMutex);
        if (g_standIn) return g_standIn;
    }
    return configuredDevice();
}

void CaptureDevice::setDefaultDevice(std::shared_ptr<CaptureDevice> device) {
    std::lock_guard lock(g_defaultMutex);
    g_standIn = std::move(device);
}

bool CaptureDevice::lockForConfiguration() {
    std::lock_guard lock(m_mutex);
    if (m_capabilities.refusesLock) return false;
    // A flag, not a depth: after two locks a single unlock ends the configuration.
    m_locked = true;
    // Counts the locks granted so far; unlocking does not lower it.
    ++m_lockCount;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(m_mutex);
    m_locked = false;
}

int CaptureDevice::lockCount() const {
    std::lock_guard lock(m_mutex);
    return m_lockCount;
}

int CaptureDevice::flashMode() const {
    std::lock_guard lock(m_mutex);
    return m_flashMode;
}

void CaptureDevice::setFlashMode(int mode) {
    {
        // The mutex is released at the end of this block because changed takes it again. Setting
        // the present mode returns early, so observers hear only real changes.
        std::lock_guard lock(m_mutex);
        if (!m_locked || !isFlashModeSupported(mode) || m_flashMode == mode) return;
        m_flashMode = mode;
    }
    changed("flashMode");
}

int CaptureDevice::torchMode() const {
    std::lock_guard lock(m_mutex);
    return m_torchMode;
}

void CaptureDevice::setTorchMode(int mode) {
    std::lock_guard lock(m_mutex);
    // Unlike the flash mode, a new torch mode is not announced to observers.
    if (m_locked && isTorchModeSupported(mode)) m_torchMode = mode;
}

int CaptureDevice::focusMode() const {
    std::lock_guard lock(m_mutex);
    return m_focusMode;
}

void CaptureDevice::setFocusMode(int mode) {
    std::lock_guard lock(m_mutex);
    if (m_locked && isFocusModeSupported(mode)) m_focusMode = mode;
}

int CaptureDevice::exposureMode() const {
    std::lock_guard lock(m_mutex);
    return m_exposureMode;
}

void CaptureDevice::setExposureMode(int mode) {
    std::lock_guard lock(m_mutex);
    if (m_locked && isExposureModeSupported(mode)) m_exposureMode = mode;
}

Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard lock(m_mutex);
    return m_focusPoint;
}

void CaptureDevice::setFocusPointOfInterest(Point point) {
    std::lock_guard lock(m_mutex);
    // A point is stored as given, with no check of range or support.
    if (m_locked) m_focusPoint = point;
}

Point CaptureDevice::exposurePointOfInterest() const {
    std::lock_guard lock(m_mutex);
    return m_exposurePoint;
}

void CaptureDevice::setExposurePointOfInterest(Point point) {
    std::lock_guard lock(m_mutex);
    if (m_locked) m_exposurePoint = point;
}

bool CaptureDevice::isAdjustingFocus() const {
    std::lock_guard lock(m_mutex);
    return m_adjustingFocus;
}

// Needs no configuration lock, unlike the setters above, and notifies only when the value flips.
void CaptureDevice::setAdjustingFocus(bool adjusting) {
    {
        std::lock_guard lock(m_mutex);
        if (m_adjustingFocus == adjusting) return;
        m_adjustingFocus = adjusting;
    }
    changed("adjustingFocus");
}

int CaptureDevice::addObserver(Observer observer) {
    std::lock_guard lock(m_mutex);
    // The token stored with the observer is the one returned below; the counter moves on
    // afterwards, so a removed token is not given out again.
    m_observers.emplace_back(m_nextToken, std::move(observer));
    return m_nextToken++;
}

void CaptureDevice::removeObserver(int token) {
    std::lock_guard lock(m_mutex);
    // An unknown token removes nothing.
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void CaptureDevice::changed(const std::string& key) {
    std::vector<std::pair<int, Observer>> observers;
    {
        std::lock_guard lock(m_mutex);
        // Observers are called from a copy with the mutex free, so they may read the device or add
        // and remove observers. One removed during a notification may still get that call.
        observers = m_observers;
    }
    for (const auto& [token, observer] : observers) observer(key);
}

}  // namespace platform
