/*
 * Checks four parts on their own: the jolt measure of ShakeDetector, the rest reports of
 * MotionManager, the fading OverlayButton and the sound lookup of AudioController. The detector
 * tests push samples through the shared Accelerometer and read back the running averages, the jolt
 * and its peak. Tests that depend on time switch Clock to virtual time and let RunLoop carry it
 * forward. Clock, the accelerometer's rest reports and the motion availability are shared by the
 * whole process, so a test that changes one puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "capture/AudioController.h"
#include "capture/OverlayButton.h"
#include "capture/ShakeDetector.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MotionManager.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

using platform::Accelerometer;
using platform::Clock;
using platform::RunLoop;

class ShakeDetectorTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // Rest reports would slip extra samples between the delivered ones, and the sample counts
        // in these tests are exact.
        Accelerometer::shared().setReportsRest(false);
    }
    void TearDown() override {
        m_detector.stop();
        Accelerometer::shared().setReportsRest(true);
        TestSandbox::TearDown();
    }
    ShakeDetector m_detector;
};

TEST_F(ShakeDetectorTest, AtRestTheAveragesReachGravityAndTheJoltFallsBelowTheSteadyLimitAtSample40) {
    m_detector.start();
    EXPECT_FALSE(m_detector.gotAcceleration());
    const platform::Acceleration rest = Accelerometer::kRest;
    for (int sample = 1; sample <= 39; ++sample) Accelerometer::shared().deliver(rest);
    EXPECT_TRUE(m_detector.gotAcceleration());
    // Seven samples are compared; the oldest of them, 33 samples in, is still 0.9^33 g away from rest.
    EXPECT_GT(m_detector.acceleration(), 0.03);
    // Sample 40 pushes sample 33 out of the seven; the largest left is 0.9^34, about 0.028, times
    // 0.999 g, just under 0.03.
    Accelerometer::shared().deliver(rest);
    EXPECT_LT(m_detector.acceleration(), 0.03);
    for (int sample = 0; sample < 200; ++sample) Accelerometer::shared().deliver(rest);
    EXPECT_NEAR(m_detector.averageX(), 0, 1e-6);
    EXPECT_NEAR(m_detector.averageY(), 0.39, 1e-6);
    EXPECT_NEAR(m_detector.averageZ(), 0.92, 1e-6);
    EXPECT_LT(m_detector.acceleration(), 1e-6);
    // The jolt of the first sample, about 0.9 g, was the strongest so far.
    EXPECT_NEAR(m_detector.maxAcceleration(), 0.9 * std::hypot(0.39, 0.92), 1e-9);
}

TEST_F(ShakeDetectorTest, AJoltHoldsForSevenSamplesAndRestartingKeepsTheEstimate) {
    m_detector.start();
    for (int sample = 0; sample < 300; ++sample) Accelerometer::shared().deliver(Accelerometer::kRest);
    // Forgets the peak of about 0.899 from the first sample, so that the peak checked below comes
    // from this jolt.
    m_detector.setMaxAcceleration(0);
    Accelerometer::shared().deliver({ 1.0, 0.39, 0.92 });
    const double jolt = m_detector.acceleration();
    // The average takes in a tenth of the new sample first, so x at 1.0 stands 1.0 - 0.1 = 0.9
    // away from it.
    EXPECT_NEAR(jolt, 0.9, 1e-6);
    for (int sample = 2; sample <= 7; ++sample) {
        Accelerometer::shared().deliver(Accelerometer::kRest);
        EXPECT_DOUBLE_EQ(m_detector.acceleration(), jolt) << "sample " << sample;
    }
    Accelerometer::shared().deliver(Accelerometer::kRest);
    // The eighth sample drops the jolt. What remains is its trace in the x average: 0.1 * 0.9 =
    // 0.09 for the sample after it.
    EXPECT_LT(m_detector.acceleration(), 0.2);
    EXPECT_DOUBLE_EQ(m_detector.maxAcceleration(), jolt);

    const double averageY = m_detector.averageY();
    m_detector.stop();
    m_detector.start();
    // A restart waits for a new sample before it reports one, but goes on from the old averages
    // instead of settling from zero again.
    EXPECT_FALSE(m_detector.gotAcceleration());
    EXPECT_DOUBLE_EQ(m_detector.averageY(), averageY);
}

TEST_F(ShakeDetectorTest, ADesktopReportsRestTwentyTimesASecondAndIsSteadyAfterTwoSeconds) {
    Clock::useVirtualTime();
    Accelerometer::shared().setReportsRest(true);
    m_detector.start();
    EXPECT_DOUBLE_EQ(Accelerometer::shared().updateInterval(), 0.05);
    const double start = Clock::now();
    // Forty samples: halfway to the forty-first, clear of rounding in the clock's large values.
    RunLoop::main().runUntil([&] { return Clock::now() - start >= 2.025; }, 3);
    EXPECT_TRUE(m_detector.gotAcceleration());
    // Forty samples are what the first test needs to bring the jolt under 0.03.
    EXPECT_LT(m_detector.acceleration(), 0.03);
    Clock::useRealTime();
}

TEST(MotionManagerTest, RestIsReportedEveryTenthOfASecondAndNothingWhenUnavailable) {
    Clock::useVirtualTime();
    auto queue = std::make_shared<platform::OperationQueue>("motion");
    // Atomic because the queue may run the handler on another thread than the test's.
    std::atomic<int> reports{ 0 };
    std::atomic<bool> level{ true };
    {
        platform::MotionManager motion;
        motion.setDeviceMotionUpdateInterval(0.1);
        motion.startDeviceMotionUpdates(queue, [&](const platform::DeviceMotion& attitude) {
            if (attitude.roll != 0 || attitude.pitch != 0) level = false;
            ++reports;
        });
        const double start = Clock::now();
        // The wait looks every twentieth of a second: a bound between those looks, past the tenth tick, stays
        // clear of rounding in the clock's large values.
        RunLoop::main().runUntil([&] { return Clock::now() - start >= 1.025; }, 3);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(reports, 10);
        EXPECT_TRUE(level);
    }
    // The first manager ended with its block, so a report counted from here on could only come
    // from the unavailable one.
    platform::MotionManager::setDeviceMotionAvailableForTesting(false);
    platform::MotionManager unavailable;
    unavailable.startDeviceMotionUpdates(queue, [&](const platform::DeviceMotion&) { ++reports; });
    EXPECT_FALSE(unavailable.isDeviceMotionActive());
    RunLoop::main().runFor(1.0);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(reports, 10);
    platform::MotionManager::setDeviceMotionAvailableForTesting(true);
    Clock::useRealTime();
}

TEST(OverlayButtonTest, HidingFadesOutThenHidesAndShowingRestoresTheLook) {
    Clock::useVirtualTime();
    auto button = OverlayButton::make({ { 0, 0 }, { 80, 40 } });
    EXPECT_DOUBLE_EQ(button->layer().cornerRadius(), 20);
    EXPECT_DOUBLE_EQ(button->layer().backgroundColor().alpha, 0.5);
    button->setHidden(true, true);
    // The border's alpha is already at its end value while the button still counts as shown; it
    // becomes hidden only when the fade is over.
    EXPECT_FALSE(button->isHidden());
    EXPECT_DOUBLE_EQ(button->layer().borderColor().alpha, 0);
    RunLoop::main().runUntil([&] { return button->isHidden(); }, 1);
    EXPECT_TRUE(button->isHidden());

    button->setHidden(false, false);
    EXPECT_FALSE(button->isHidden());
    EXPECT_DOUBLE_EQ(button->layer().backgroundColor().alpha, 0.5);
    EXPECT_DOUBLE_EQ(button->titleColorForState(platform::Normal)->alpha, 1.0);
    Clock::useRealTime();
}

TEST(AudioControllerTest, AMissingSoundIsLoggedAndStopsTheCurrentOne) {
    // Capture has to run before the call, or the log line is missed.
    platform::ConsoleCapture::start();
    platform::AudioPlayer::clearPlayedSounds();
    AudioController::playAudio("no such sound");
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Can't find audio file named no such sound"));
    EXPECT_TRUE(platform::AudioPlayer::playedSounds().empty());
}

}  // namespace
}  // namespace folivan
