#pragma once
// Device attitude (roll and pitch in radians) at an update interval, handed to an operation queue of the
// caller. A desktop without sensors reports a device lying still, roll = pitch = 0, while the application
// is in the foreground; tests switch the rest reports off and deliver attitudes of their own, or make
// device motion unavailable. Configured on the main thread; the handler runs on the caller's queue.

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class OperationQueue;
class Timer;

struct DeviceMotion {
    double roll{ 0 };
    double pitch{ 0 };
};

class MotionManager {
public:
    using Handler = std::function<void(const DeviceMotion&)>;

    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    // Process-wide switch for tests: a device without the sensors.
    static void setDeviceMotionAvailableForTesting(bool available);
    bool isDeviceMotionAvailable() const;
    bool isDeviceMotionActive() const { return static_cast<bool>(m_handler); }

    double deviceMotionUpdateInterval() const { return m_interval; }
    void setDeviceMotionUpdateInterval(double seconds) { m_interval = seconds > 0 ? seconds : 0.1; }
    // Nothing happens while device motion is unavailable.
    void startDeviceMotionUpdates(std::shared_ptr<OperationQueue> queue, Handler handler);
    void stopDeviceMotionUpdates();

    void setReportsRest(bool reports) { m_reportsRest = reports; }
    // Hands one attitude to the handler's queue, while updates run.
    void deliver(const DeviceMotion& motion);

private:
    void scheduleRest();

    double m_interval{ 0.1 };
    bool m_reportsRest{ true };
    bool m_inBackground{ false };
    std::shared_ptr<OperationQueue> m_queue;
    Handler m_handler;
    std::shared_ptr<Timer> m_timer;
};

}  // namespace platform
