#pragma once
// The device's accelerometer: one shared object that hands samples (x, y, z in units of gravity) to its
// delegate on the main thread at its update interval. A desktop has no sensor and reports a device at
// rest, (0, 0.39, 0.92) g, while the application is in the foreground; tests switch the rest samples off
// and deliver samples of their own. Main thread only.

#include <functional>
#include <memory>

namespace platform {

class Timer;

struct Acceleration {
    double x{ 0 };
    double y{ 0 };
    double z{ 0 };
};

class Accelerometer {
public:
    using Delegate = std::function<void(const Acceleration&)>;

    static Accelerometer& shared();

    double updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(double seconds);
    // An empty delegate ends the samples.
    void setDelegate(Delegate delegate);
    bool hasDelegate() const { return static_cast<bool>(m_delegate); }

    // Tests: NO stops the rest samples of the desktop; deliver() hands one sample to the delegate.
    void setReportsRest(bool reports);
    void deliver(const Acceleration& sample);

    static constexpr Acceleration kRest{ 0, 0.39, 0.92 };

private:
    Accelerometer();
    void schedule();

    Delegate m_delegate;
    double m_updateInterval{ 0.05 };
    bool m_reportsRest{ true };
    bool m_inBackground{ false };
    std::shared_ptr<Timer> m_timer;
};

}  // namespace platform
