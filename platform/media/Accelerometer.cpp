#include "platform/media/Accelerometer.h"

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

Accelerometer& Accelerometer::shared() {
    static Accelerometer* accelerometer = new Accelerometer();
    return *accelerometer;
}

Accelerometer::Accelerometer() {
    // A sensor serves the foreground: the application in the background hears no sample, and its main
    // loop is not woken for one.
    followApplicationBackground(this, [this](bool inBackground) {
        m_inBackground = inBackground;
        schedule();
    });
}

void Accelerometer::setUpdateInterval(double seconds) {
    m_updateInterval = seconds > 0 ? seconds : 0.05;
    schedule();
}

void Accelerometer::setDelegate(Delegate delegate) {
    m_delegate = std::move(delegate);
    schedule();
}

void Accelerometer::setReportsRest(bool reports) {
    m_reportsRest = reports;
    schedule();
}

void Accelerometer::deliver(const Acceleration& sample) {
    if (Delegate delegate = m_delegate) delegate(sample);
}

void Accelerometer::schedule() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    if (!m_delegate || !m_reportsRest || m_inBackground) return;
    m_timer = RunLoop::main().schedule(m_updateInterval, true, [this] { deliver(kRest); });
}

}  // namespace platform
