#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Accelerometer.h"
#include "platform/media/MotionManager.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

// The desktop's rest reports, counted over a second of virtual time: the accelerometer's every twentieth
// of a second, device motion's every tenth.
class MotionSensorsTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        Clock::useVirtualTime();
        Accelerometer::shared().setUpdateInterval(0.05);
        Accelerometer::shared().setDelegate([this](const Acceleration&) { ++m_accelerations; });
        m_motion.setDeviceMotionUpdateInterval(0.1);
        m_motion.startDeviceMotionUpdates(m_queue, [this](const DeviceMotion&) { ++m_attitudes; });
    }
    void TearDown() override {
        Accelerometer::shared().setDelegate({});
        m_motion.stopDeviceMotionUpdates();
        m_queue->waitUntilAllOperationsAreFinished();
        NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification);
        TestSandbox::TearDown();
    }

    // The reports of a second, once the queue has handed on the attitudes.
    std::pair<int, int> reportsOfASecond() {
        m_queue->waitUntilAllOperationsAreFinished();
        const int accelerations = m_accelerations, attitudes = m_attitudes;
        RunLoop::main().runFor(1.0);
        m_queue->waitUntilAllOperationsAreFinished();
        return { m_accelerations - accelerations, m_attitudes - attitudes };
    }

    std::atomic<int> m_accelerations{ 0 };
    std::atomic<int> m_attitudes{ 0 };
    std::shared_ptr<OperationQueue> m_queue = std::make_shared<OperationQueue>("motion");
    MotionManager m_motion;
};

TEST_F(MotionSensorsTest, InTheBackgroundTheRestReportsStopAndTheyComeBackWithTheForeground) {
    auto [accelerations, attitudes] = reportsOfASecond();
    EXPECT_NEAR(accelerations, 20, 1);
    EXPECT_NEAR(attitudes, 10, 1);

    NotificationCenter::defaultCenter().post(ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(reportsOfASecond(), std::pair(0, 0))
        << "a sensor reported to the application in the background";

    NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification);
    std::tie(accelerations, attitudes) = reportsOfASecond();
    EXPECT_NEAR(accelerations, 20, 1);
    EXPECT_NEAR(attitudes, 10, 1);
}

// Updates started while the application is in the background wait for the foreground.
TEST_F(MotionSensorsTest, UpdatesStartedInTheBackgroundBeginWithTheForeground) {
    NotificationCenter::defaultCenter().post(ApplicationDidEnterBackgroundNotification);
    m_motion.startDeviceMotionUpdates(m_queue, [this](const DeviceMotion&) { ++m_attitudes; });
    Accelerometer::shared().setDelegate([this](const Acceleration&) { ++m_accelerations; });
    EXPECT_EQ(reportsOfASecond(), std::pair(0, 0));

    NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification);
    const auto [accelerations, attitudes] = reportsOfASecond();
    EXPECT_NEAR(accelerations, 20, 1);
    EXPECT_NEAR(attitudes, 10, 1);
}

}  // namespace
}  // namespace platform
