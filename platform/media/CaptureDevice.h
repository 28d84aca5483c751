#pragma once
// A camera as the capture session sees it: its picture source, what it can do (flash, torch, focus and
// exposure modes) and the settings made under its configuration lock, which a device may refuse. Flash
// mode and the adjusting-focus state can be observed. Shared by the session and its users; safe from any
// thread.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/media/FrameSource.h"

namespace platform {

class CaptureDevice {
public:
    // Flash and torch: 0 off, 1 on, 2 automatic. Focus and exposure: 0 locked, 1 automatic once,
    // 2 continuous.
    struct Capabilities {
        std::set<int> flashModes;
        std::set<int> torchModes;
        std::set<int> focusModes;
        std::set<int> exposureModes;
        bool refusesLock{ false };
    };

    CaptureDevice(std::shared_ptr<FrameSource> source, Capabilities capabilities);

    // The device of the configured camera source ("camera_source": "camera", "photos", "scene" or
    // "none"; a V4L2 camera when the setting is absent and /dev/video* exists), or one a test stood in;
    // null without a device or while the step is refused.
    static std::shared_ptr<CaptureDevice> defaultDevice();
    // A test's device in place of the configured one; null goes back to the configuration.
    static void setDefaultDevice(std::shared_ptr<CaptureDevice> device);

    FrameSource& source() const { return *m_source; }

    bool lockForConfiguration();
    void unlockForConfiguration();
    // How many times the lock was taken.
    int lockCount() const;

    bool hasFlash() const { return !m_capabilities.flashModes.empty(); }
    bool isFlashModeSupported(int mode) const { return m_capabilities.flashModes.count(mode) > 0; }
    bool isTorchModeSupported(int mode) const { return m_capabilities.torchModes.count(mode) > 0; }
    bool isFocusModeSupported(int mode) const { return m_capabilities.focusModes.count(mode) > 0; }
    bool isExposureModeSupported(int mode) const { return m_capabilities.exposureModes.count(mode) > 0; }

    // REQUIRES for the setters: the configuration lock and a supported mode.
    int flashMode() const;
    void setFlashMode(int mode);
    int torchMode() const;
    void setTorchMode(int mode);
    int focusMode() const;
    void setFocusMode(int mode);
    int exposureMode() const;
    void setExposureMode(int mode);
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point point);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point point);

    bool isAdjustingFocus() const;
    void setAdjustingFocus(bool adjusting);

    // Observers of "flashMode" and "adjustingFocus", called on the changing thread after a change.
    using Observer = std::function<void(const std::string& key)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    void changed(const std::string& key);

    const std::shared_ptr<FrameSource> m_source;
    const Capabilities m_capabilities;
    mutable std::mutex m_mutex;
    bool m_locked{ false };
    int m_lockCount{ 0 };
    int m_flashMode{ 0 };
    int m_torchMode{ 0 };
    int m_focusMode{ 1 };
    int m_exposureMode{ 1 };
    Point m_focusPoint{ 0.5, 0.5 };
    Point m_exposurePoint{ 0.5, 0.5 };
    bool m_adjustingFocus{ false };
    int m_nextToken{ 1 };
    std::vector<std::pair<int, Observer>> m_observers;
};

}  // namespace platform
