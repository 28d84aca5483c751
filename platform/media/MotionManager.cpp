#include "platform/media/MotionManager.h"

#include <atomic>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::atomic<bool> g_available{ true };
}

MotionManager::~MotionManager() { stopDeviceMotionUpdates(); }

void MotionManager::setDeviceMotionAvailableForTesting(bool available) { g_available = available; }

bool MotionManager::isDeviceMotionAvailable() const { return g_available; }

void MotionManager::startDeviceMotionUpdates(std::shared_ptr<OperationQueue> queue, Handler handler) {
    stopDeviceMotionUpdates();
    if (!isDeviceMotionAvailable() || !queue || !handler) return;
    m_queue = std::move(queue);
    m_handler = std::move(handler);
    if (m_reportsRest) {
        m_timer = RunLoop::main().schedule(m_interval, true, [this] { deliver(DeviceMotion{}); });
    }
}

void MotionManager::stopDeviceMotionUpdates() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    m_handler = nullptr;
    m_queue.reset();
}

void MotionManager::deliver(const DeviceMotion& motion) {
    if (!m_handler || !m_queue) return;
    m_queue->addOperation([handler = m_handler, motion] { handler(motion); });
}

}  // namespace platform
