/*
 * Hands attitudes to the caller's handler through its operation queue, either from a repeating
 * timer on the main loop or from a direct call of deliver(). Starting, stopping and moving to or
 * from the background all go through scheduleRest(), which drops the old timer and decides afresh
 * whether a new one is needed.
 */
#include "platform/media/MotionManager.h"

#include <atomic>

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::atomic<bool> g_available{ true };
}

MotionManager::MotionManager() {
    // A sensor serves the foreground: the application in the background hears no attitude, and its main
    // loop is not woken for one; the updates go on when it comes back.
    followApplicationBackground(this, [this](bool inBackground) {
        m_inBackground = inBackground;
        scheduleRest();
    });
}

MotionManager::~MotionManager() {
    NotificationCenter::defaultCenter().removeObserver(this);
    stopDeviceMotionUpdates();
}

void MotionManager::setDeviceMotionAvailableForTesting(bool available) { g_available = available; }

bool MotionManager::isDeviceMotionAvailable() const { return g_available; }

void MotionManager::startDeviceMotionUpdates(std::shared_ptr<OperationQueue> queue, Handler handler) {
    // Stopping first means that a start that is turned down below leaves updates off, rather than
    // the earlier handler running on.
    stopDeviceMotionUpdates();
    if (!isDeviceMotionAvailable() || !queue || !handler) return;
    m_queue = std::move(queue);
    m_handler = std::move(handler);
    scheduleRest();
}

void MotionManager::stopDeviceMotionUpdates() {
    m_handler = nullptr;
    m_queue.reset();
    scheduleRest();
}

void MotionManager::scheduleRest() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    // The interval and the rest switch are read here, so a change to either takes effect at the
    // next rescheduling.
    if (!m_handler || !m_reportsRest || m_inBackground) return;
    m_timer = RunLoop::main().schedule(m_interval, true, [this] { deliver(DeviceMotion{}); });
}

void MotionManager::deliver(const DeviceMotion& motion) {
    if (!m_handler || !m_queue) return;
    // The operation carries its own copy of the handler, so it does not depend on m_handler still
    // being set when it runs.
    m_queue->addOperation([handler = m_handler, motion] { handler(motion); });
}

}  // namespace platform
