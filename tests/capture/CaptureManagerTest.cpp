/*
 * Runs the capture manager against a scripted camera: tests push frames and stills into the
 * source, the manager passes them on, and the recording delegate keeps what arrived. Device
 * capabilities and CaptureFaults decide which steps of the set-up are refused. Frames come in on
 * the capture queue and stills on the main thread, so tests turn the main loop until a counter
 * moves before they read the records. The default device, the faults and the shared manager belong
 * to the whole process and are reset around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "capture/CaptureManager.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/media/CaptureFaults.h"
#include "platform/media/ScriptedFrameSource.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

using platform::CaptureDevice;
using platform::CaptureFaults;
using platform::ConsoleCapture;

// Records what the manager hands over; can be made to work slowly on frames until released.
class RecordingDelegate : public CaptureManagerDelegate {
public:
    // Runs on the capture queue. The counter goes up last, so a test that has seen frames reach n
    // can read the first n entries of the lists.
    void captureManagerGotImage(kes_image_struct* image) override {
        if (holdFrames) released.wait();
        formats.push_back(image->pixelFormat);
        // Borrowed means that the record points at a pixel buffer and does not own its data.
        borrowed.push_back(kes_image_pixel_buffer(image) != nullptr && image->ownsData == 0);
        widths.push_back(image->width);
        ++frames;
    }
    void captureManagerTookPhotoWithMetadata(const PhotoMetadata& metadata) override {
        // Overwritten by each still callback, so it tells about the latest one only.
        onMainThread = platform::Thread::isMainThread();
        photos.push_back(metadata);
    }
    void captureManagerFailedToTakePhoto(const std::string& error) override {
        onMainThread = platform::Thread::isMainThread();
        failures.push_back(error);
    }

    // A plain flag read on the capture queue: set it, and released before it, before capture
    // starts. Waiting on a future that has no promise behind it is undefined.
    bool holdFrames{ false };
    // Once the promise is fulfilled, later waits return at once, so holdFrames can stay set for
    // the frames that follow.
    std::shared_future<void> released;
    std::atomic<int> frames{ 0 };
    std::vector<std::uint32_t> formats;
    std::vector<bool> borrowed;
    std::vector<int> widths;
    std::vector<PhotoMetadata> photos;
    std::vector<std::string> failures;
    bool onMainThread{ false };
};

class CaptureManagerTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        ConsoleCapture::start();
        CaptureFaults::reset();
        // The lists are the supported flash modes, torch modes, and focus and exposure modes; the
        // last value makes the device refuse its configuration lock.
        useDevice({ { 0, 1, 2 }, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2 }, false });
    }
    void TearDown() override {
        // Capture stops before the manager and its device go, so no frame is on its way while they
        // are taken apart. A test whose set-up was refused has no manager here.
        if (m_manager) m_manager->stopCapture();
        m_manager.reset();
        CaptureManager::resetSharedForTesting();
        CaptureDevice::setDefaultDevice(nullptr);
        CaptureFaults::reset();
        TestSandbox::TearDown();
    }

    // Call this before makeManager, so that the manager is built on the new device. m_source is
    // replaced as well, and later frames go to the new source.
    void useDevice(CaptureDevice::Capabilities capabilities) {
        m_source = std::make_shared<platform::ScriptedFrameSource>();
        m_device = std::make_shared<CaptureDevice>(m_source, capabilities);
        CaptureDevice::setDefaultDevice(m_device);
    }

    // Builds a manager of the test's own rather than the shared one. The result is null when a
    // step of the set-up is refused, so callers assert on it.
    std::shared_ptr<CaptureManager> makeManager() {
        m_manager = CaptureManager::init();
        if (m_manager) m_manager->setDelegate(m_delegate);
        return m_manager;
    }

    static std::shared_ptr<platform::PixelBuffer> frame(std::size_t padding = 0) {
        return platform::makeBGRAFrame(480, 360, padding);
    }

    // Takes a still of what the source was scripted to give and waits for its callback.
    void takeStill(platform::StillCapture still) {
        m_source->pushStill(std::move(still));
        // Photos and failures are counted together, since either one ends a still.
        const size_t before = m_delegate->photos.size() + m_delegate->failures.size();
        m_manager->takePhoto();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                // Waiting for the flag as well keeps the next call from being ignored as a second
                // picture while one is in flight.
                return m_delegate->photos.size() + m_delegate->failures.size() > before &&
                       !m_manager->isTakingPhoto();
            },
            10));
    }

    std::shared_ptr<platform::ScriptedFrameSource> m_source;
    std::shared_ptr<CaptureDevice> m_device;
    std::shared_ptr<CaptureManager> m_manager;
    std::shared_ptr<RecordingDelegate> m_delegate{ std::make_shared<RecordingDelegate>() };
};

TEST_F(CaptureManagerTest, EachRefusedStepOfTheSetUpGivesItsTextAndNoManager) {
    const std::vector<std::pair<CaptureFaults::Step, std::string>> cases{
        { CaptureFaults::Step::Session, "avcapturesession is nil" },
        { CaptureFaults::Step::Device, "device is nil" },
        { CaptureFaults::Step::Input, "capture input is nil" },
        { CaptureFaults::Step::AddInput, "Failed to add camera input" },
        { CaptureFaults::Step::VideoOutput, "capture output is nil" },
        { CaptureFaults::Step::AddVideoOutput, "Failed to add video output" },
        { CaptureFaults::Step::Queue, "capture queue is nil" },
        { CaptureFaults::Step::StillOutput, "capture stillImageOutput is nil" },
        { CaptureFaults::Step::AddStillOutput, "Failed to add still image output" },
    };
    for (const auto& [step, text] : cases) {
        SCOPED_TRACE(text);
        ConsoleCapture::start();
        CaptureFaults::refuse(step);
        // A refused set-up must not be kept as the shared manager, or the following cases would
        // never reach their own step.
        EXPECT_FALSE(CaptureManager::captureManager());
        EXPECT_TRUE(ConsoleCapture::hasLineContaining(text));
        // Lifted again so that each case refuses a single step.
        CaptureFaults::refuse(step, false);
    }
    // Once nothing is refused, the next call builds the shared manager and keeps it.
    auto shared = CaptureManager::captureManager();
    ASSERT_TRUE(shared);
    EXPECT_EQ(CaptureManager::captureManager(), shared);
}

TEST_F(CaptureManagerTest, WithoutADeviceThereIsNoManager) {
    CaptureDevice::setDefaultDevice(nullptr);
    // The configuration names no camera either, so clearing the default device leaves nothing to
    // use.
    ASSERT_TRUE(platform::PropertyList::write(
        platform::Value(platform::Dictionary{ { "camera_source", platform::Value("none") } }),
        platform::Sandbox::configurationPath()));
    EXPECT_FALSE(CaptureManager::init());
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("device is nil"));
}

TEST_F(CaptureManagerTest, ARefusedLockIsLoggedYetTheSessionWorks) {
    // The final true refuses the lock.
    useDevice({ { 0, 1, 2 }, { 0 }, { 0, 1, 2 }, { 0, 1, 2 }, true });
    ASSERT_TRUE(makeManager());
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Failed to lock camera for configuration."));
    // Mode 2 is supported, but without the lock it cannot be set, so the flash stays at 0.
    EXPECT_EQ(m_device->flashMode(), 0);
    m_manager->startCapture();
    m_source->pushFrame(frame());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 1; }, 10));
}

TEST_F(CaptureManagerTest, TheSetUpMakesOnlyTheSettingsTheDeviceSupports) {
    // Flash and focus, but neither torch nor continuous focus and exposure.
    useDevice({ { 0, 1, 2 }, {}, { 0, 1 }, { 0, 1 }, false });
    ASSERT_TRUE(makeManager());
    // Flash gets mode 2. Focus and exposure would get 2 as well, but with only 0 and 1 on offer
    // they fall back to 1.
    EXPECT_EQ(m_device->flashMode(), 2);
    EXPECT_EQ(m_device->focusMode(), 1);
    EXPECT_EQ(m_device->exposureMode(), 1);
    m_manager->startCapture();
    m_source->pushFrame(frame());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 1; }, 10));

    // The opposite case: no flash at all, but mode 2 available for focus and exposure, so both get
    // it, with the focus point at the centre of the picture.
    useDevice({ {}, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2 }, false });
    auto second = CaptureManager::init();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->hasFlash());
    EXPECT_EQ(m_device->focusMode(), 2);
    EXPECT_EQ(m_device->focusPointOfInterest(), (platform::Point{ 0.5, 0.5 }));
    EXPECT_EQ(m_device->exposureMode(), 2);
}

TEST_F(CaptureManagerTest, PresetsSwitchTheFrameSizeAndTheSamePresetLeavesARunningSessionAlone) {
    ASSERT_TRUE(makeManager());
    m_manager->setSessionPreset(platform::kSessionPresetMedium);
    m_manager->startCapture();
    // The start count reveals a restart that isRunning alone would miss: it must stay the same for
    // an equal preset and rise by exactly one for a different one.
    const int starts = m_manager->captureSession()->startCount();
    m_manager->setSessionPreset(platform::kSessionPresetMedium);
    EXPECT_EQ(m_manager->captureSession()->startCount(), starts);
    EXPECT_TRUE(m_manager->captureSession()->isRunning());

    m_manager->setSessionPreset(platform::kSessionPresetPhoto);
    EXPECT_EQ(m_manager->captureSession()->startCount(), starts + 1);
    EXPECT_TRUE(m_manager->captureSession()->isRunning());
    // An unknown preset is logged and the one before it stays in force.
    m_manager->setSessionPreset("Huge");
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Failed to set session preset: Huge"));
    EXPECT_EQ(m_manager->captureSession()->sessionPreset(), platform::kSessionPresetPhoto);
    // The new size reaches the source after the switch has returned, so the loop is turned until
    // it shows.
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return m_source->requestedSize().width == 640; }, 10));
}

TEST_F(CaptureManagerTest, StartsAndPresetSwitchesFromTwoThreadsAreSerialised) {
    ASSERT_TRUE(makeManager());
    auto background = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) m_manager->startCapture();
    });
    for (int i = 0; i < 20; ++i) {
        // Alternates between two different presets, so each switch has to reconfigure the session
        // while the other thread keeps starting it.
        m_manager->setSessionPreset(i % 2 ? platform::kSessionPresetPhoto : platform::kSessionPresetMedium);
    }
    background.wait();
    // Whichever order the calls took, the session must end up running, and neither thread may be
    // left waiting for the other.
    EXPECT_TRUE(m_manager->captureSession()->isRunning());
}

TEST_F(CaptureManagerTest, FlashWithAnUnsupportedOrEqualModeTakesNoLock) {
    useDevice({ { 0, 2 }, { 0 }, {}, {}, false });
    ASSERT_TRUE(makeManager());
    // Counted after the set-up, which takes the lock itself to choose flash mode 2.
    const int locks = m_device->lockCount();
    // Mode 1 is not in the supported list { 0, 2 }, and mode 2 is already set, so neither call has
    // anything to change.
    m_manager->setFlashMode(1);
    m_manager->setFlashMode(2);
    EXPECT_EQ(m_device->lockCount(), locks);
    m_manager->setFlashMode(0);
    EXPECT_EQ(m_device->lockCount(), locks + 1);
    EXPECT_EQ(m_manager->flashMode(), 0);
}

TEST_F(CaptureManagerTest, FramesArriveOneAtATimeAsBorrowedBGRAOnTheCaptureQueue) {
    ASSERT_TRUE(makeManager());
    m_manager->startCapture();
    for (int i = 0; i < 3; ++i) {
        // Each frame is awaited before the next is pushed, because a frame that finds the delegate
        // busy is dropped. The padded rows must not change the reported width of 480.
        m_source->pushFrame(frame(32));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == i + 1; }, 10));
    }
    EXPECT_EQ(m_delegate->formats, std::vector<std::uint32_t>(3, KES_PIXEL_BGRA));
    EXPECT_EQ(m_delegate->borrowed, std::vector<bool>(3, true));
    EXPECT_EQ(m_delegate->widths, std::vector<int>(3, 480));
}

TEST_F(CaptureManagerTest, ABusyDelegateGetsDropsNotABacklog) {
    ASSERT_TRUE(makeManager());
    std::promise<void> release;
    // The future is in place before frames are held and before capture starts, so the first frame
    // already finds it.
    m_delegate->released = release.get_future().share();
    m_delegate->holdFrames = true;
    m_manager->startCapture();
    m_source->pushFrame(frame());
    // The first frame holds up the delegate, so these three find it busy and must all be dropped
    // instead of queued.
    for (int i = 0; i < 3; ++i) m_source->pushFrame(frame());
    auto& output = *m_manager->videoOutput();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return output.droppedFrameCount() == 3; }, 10));
    release.set_value();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 1; }, 10));
    // The promise is already fulfilled, so this frame passes straight through: two frames handled,
    // and still three dropped.
    m_source->pushFrame(frame());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 2; }, 10));
    EXPECT_EQ(output.droppedFrameCount(), 3);
}

TEST_F(CaptureManagerTest, NoVideoProcessingMeansNoFrameCall) {
    ASSERT_TRUE(makeManager());
    // Set before the start, so that even the first frame is covered.
    m_manager->setNoVideoProcessing(true);
    m_manager->startCapture();
    for (int i = 0; i < 3; ++i) m_source->pushFrame(frame());
    // An empty source shows that the frames were taken from it, so the zero below means they were
    // withheld from the delegate, not that they never came.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_source->pendingFrameCount() == 0; }, 10));
    m_manager->stopCapture();
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(m_delegate->frames, 0);
}

// The application in the background: the session still runs but takes no frame, and takes them again when
// the application comes back; one stopped meanwhile stays stopped.
TEST_F(CaptureManagerTest, InTheBackgroundTheSessionTakesNoFrameUntilTheApplicationComesBack) {
    ASSERT_TRUE(makeManager());
    m_manager->startCapture();
    m_source->pushFrame(frame());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 1; }, 10));
    auto& center = platform::NotificationCenter::defaultCenter();
    auto session = m_manager->captureSession();
    center.post(platform::ApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(session->isInterrupted());
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Capture session interrupted"));
    m_source->pushFrame(frame());
    // Nothing signals a frame that is not taken, so the loop runs for a fixed time before the
    // check.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(m_source->pendingFrameCount(), 1u) << "a frame was taken in the background";
    EXPECT_EQ(m_delegate->frames, 1);

    center.post(platform::ApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(session->isInterrupted());
    // No new frame is pushed here: the one left pending in the background is now delivered as the
    // second.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 2; }, 10));

    center.post(platform::ApplicationDidEnterBackgroundNotification);
    // Stopped while interrupted: the return to the foreground must end the interruption without
    // restarting the session.
    m_manager->stopCapture();
    center.post(platform::ApplicationWillEnterForegroundNotification);
    m_source->pushFrame(frame());
    platform::RunLoop::main().runFor(0.2);
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(m_source->pendingFrameCount(), 1u) << "a session stopped in the background started again";
    EXPECT_EQ(m_delegate->frames, 2);
}

// The application's moves heard while the session is stopped count when it starts: one stopped in the
// background and started after the foreground films, one started in the background waits for it.
TEST_F(CaptureManagerTest, ASessionStartedAfterAMoveHeardWhileStoppedFollowsTheApplication) {
    ASSERT_TRUE(makeManager());
    auto& center = platform::NotificationCenter::defaultCenter();
    auto session = m_manager->captureSession();
    m_manager->startCapture();
    center.post(platform::ApplicationDidEnterBackgroundNotification);
    m_manager->stopCapture();
    center.post(platform::ApplicationWillEnterForegroundNotification);
    m_manager->startCapture();
    // The session heard of the background while running and of the foreground while stopped; it
    // must go by the later of the two.
    EXPECT_FALSE(session->isInterrupted());
    m_source->pushFrame(frame());
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 1; }, 10))
        << "a session stopped in the background stays dark in the foreground";

    m_manager->stopCapture();
    center.post(platform::ApplicationDidEnterBackgroundNotification);
    m_manager->startCapture();
    // Started in the background, the session runs but is interrupted, so the frame below stays in
    // the source until the foreground message.
    EXPECT_TRUE(session->isInterrupted());
    m_source->pushFrame(frame());
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(m_source->pendingFrameCount(), 1u) << "a session started in the background films";
    center.post(platform::ApplicationWillEnterForegroundNotification);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->frames == 2; }, 10));
}

TEST_F(CaptureManagerTest, StillsReachTheDelegateOnTheMainThread) {
    ASSERT_TRUE(makeManager());
    platform::Bitmap landscape = platform::Bitmap::allocate(64, 48, true);
    auto picture = std::make_shared<platform::Image>(landscape);

    takeStill(platform::StillCapture::of(picture, platform::stillExif(64, 48)));
    // The picture comes first and its metadata second; a part that is missing is left out of the
    // list.
    ASSERT_EQ(m_delegate->photos.back().size(), 2u);
    EXPECT_TRUE(m_delegate->onMainThread);
    const auto& image = std::get<std::shared_ptr<platform::Image>>(m_delegate->photos.back()[0]);
    EXPECT_EQ(image->size().width, 48);  // shown upright: portrait
    EXPECT_EQ(image->size().height, 64);
    EXPECT_TRUE(std::get<platform::Value>(m_delegate->photos.back()[1]).isDictionary());

    // A picture without metadata gives a list of one.
    takeStill({ picture, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_EQ(m_delegate->photos.back().size(), 1u);

    // Three bytes that are no picture still count as a photo taken, but with an empty list, even
    // though metadata came with them.
    takeStill({ nullptr, platform::Data{ 1, 2, 3 }, platform::stillExif(1, 1), std::nullopt });
    EXPECT_TRUE(m_delegate->photos.back().empty());

    takeStill(platform::StillCapture::failure("The sensor is busy"));
    EXPECT_EQ(m_delegate->failures.back(), "The sensor is busy");
    // Neither picture nor error still fails, so the camera does not wait forever.
    takeStill({});
    EXPECT_EQ(m_delegate->failures.size(), 2u);
    // Five stills in all: the full one, the one without metadata and the unreadable one arrive as
    // photos, the sensor error and the empty capture as failures.
    EXPECT_EQ(m_delegate->photos.size(), 3u);
}

TEST_F(CaptureManagerTest, ASecondTakePhotoWhileOneIsInFlightGivesNoSecondCallback) {
    ASSERT_TRUE(makeManager());
    auto picture = std::make_shared<platform::Image>(platform::Bitmap::allocate(32, 24, true));
    m_source->pushStill(platform::StillCapture::of(picture, platform::stillExif(32, 24)));
    // A second still is ready, so a second callback would have something to deliver if the second
    // request were accepted.
    m_source->pushStill(platform::StillCapture::of(picture, platform::stillExif(32, 24)));
    // The main thread does not turn its loop between the two, so the first cannot have completed.
    m_manager->takePhoto();
    m_manager->takePhoto();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !m_manager->isTakingPhoto(); }, 10));
    // The extra time gives a late second callback the chance to show itself before the count is
    // checked.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(m_delegate->photos.size(), 1u);
}

}  // namespace
}  // namespace folivan
