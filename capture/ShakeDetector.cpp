/*
 * Averages each axis to follow gravity, measures how far a sample lies from that average and
 * publishes the strongest distances. start takes over the accelerometer's delegate and stop gives
 * it up, while the averages and the history survive both.
 */
#include "capture/ShakeDetector.h"

#include <algorithm>
#include <cmath>

namespace folivan {

ShakeDetector& ShakeDetector::sharedDetector() {
    static ShakeDetector* detector = new ShakeDetector();
    detector->start();
    return *detector;
}

ShakeDetector::~ShakeDetector() { stop(); }

void ShakeDetector::start() {
    m_accelerometer = &platform::Accelerometer::shared();
    m_accelerometer->setUpdateInterval(0.05);
    m_accelerometer->setDelegate([this](const platform::Acceleration& sample) { accelerometer(sample); });
    m_gotAcceleration = false;
}

void ShakeDetector::stop() {
    m_gotAcceleration = false;
    if (m_accelerometer) m_accelerometer->setDelegate({});
    m_accelerometer = nullptr;
}

void ShakeDetector::accelerometer(const platform::Acceleration& sample) {
    m_gotAcceleration = true;
    // From averages of 0, a resting sample with z = 1 gives z = 0.1 and a jolt of 0.9, so the
    // first readings look like shaking until the averages settle.
    const double x = 0.1 * sample.x + 0.9 * m_averageX;
    const double y = 0.1 * sample.y + 0.9 * m_averageY;
    const double z = 0.1 * sample.z + 0.9 * m_averageZ;
    m_averageX = x;
    m_averageY = y;
    m_averageZ = z;
    const double jolt = std::sqrt((sample.x - x) * (sample.x - x) + (sample.y - y) * (sample.y - y) +
                                  (sample.z - z) * (sample.z - z));
    const double strongest = std::max(jolt, *std::max_element(m_accHistory.begin(), m_accHistory.end()));
    m_acceleration = strongest;
    std::rotate(m_accHistory.rbegin(), m_accHistory.rbegin() + 1, m_accHistory.rend());
    m_accHistory[0] = jolt;
    if (strongest > m_maxAcceleration) m_maxAcceleration = strongest;
}

}  // namespace folivan
