#pragma once
// Reads the accelerometer 20 times a second and keeps a low-pass estimate of gravity and two measures of
// shaking: the strongest jolt of the last seven samples and the strongest since its user last reset it.
// Samples arrive on the main thread; the capture queue reads the values, each one whole (atomics), and
// never waits. The shared detector lives for the whole process.

#include <array>
#include <atomic>
#include <memory>

#include "platform/media/Accelerometer.h"

namespace folivan {

class ShakeDetector {
public:
    // The shared detector, made on the first call; every call, the first included, starts it.
    static ShakeDetector& sharedDetector();
    ShakeDetector() = default;
    ~ShakeDetector();
    ShakeDetector(const ShakeDetector&) = delete;
    ShakeDetector& operator=(const ShakeDetector&) = delete;

    void start();
    void stop();
    // The filter step for one sample, in g.
    void accelerometer(const platform::Acceleration& sample);

    platform::Accelerometer* accelerometerObject() const { return m_accelerometer; }
    bool gotAcceleration() const { return m_gotAcceleration; }
    double averageX() const { return m_averageX; }
    double averageY() const { return m_averageY; }
    double averageZ() const { return m_averageZ; }
    double acceleration() const { return m_acceleration; }
    void setAcceleration(double acceleration) { m_acceleration = acceleration; }
    double maxAcceleration() const { return m_maxAcceleration; }
    void setMaxAcceleration(double maxAcceleration) { m_maxAcceleration = maxAcceleration; }

private:
    platform::Accelerometer* m_accelerometer{ nullptr };
    std::atomic<bool> m_gotAcceleration{ false };
    std::atomic<double> m_averageX{ 0 };
    std::atomic<double> m_averageY{ 0 };
    std::atomic<double> m_averageZ{ 0 };
    // Written and read on the main thread only.
    std::array<double, 6> m_accHistory{};
    std::atomic<double> m_acceleration{ 0 };
    std::atomic<double> m_maxAcceleration{ 0 };
};

}  // namespace folivan
