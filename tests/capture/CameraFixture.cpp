/*
 * Sets up the world the camera screen tests run in and gives them the steps that drive it. SetUp
 * replaces process-wide state (device profile, clock, default capture device, document store)
 * before showCamera builds the screen on top of it, and TearDown takes the screen apart before
 * that state goes. The main loop runs on virtual time while stores and stills work on real
 * threads, so settle suits animations and loop work, and waitFor suits anything a background
 * thread finishes. The shooting helpers queue a still first, then ask for the picture, then wait
 * for its visible effects.
 */
#include "tests/capture/CameraFixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "capture/ImageImport.h"
#include "capture/ShakeDetector.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/media/Accelerometer.h"
#include "platform/ui/Animation.h"
#include "storage/Document.h"
#include "storage/Page.h"
#include "storage/PresetBase.h"
#include "tests/capture/ImportFixture.h"
#include "tests/support/ProgressBound.h"

namespace folivan::testing {

namespace {

// Writes each request as a line of text into the shared record, so a test can compare both the
// calls and their order.
class RecordingLibrary : public CameraLibraryScreen {
public:
    explicit RecordingLibrary(std::shared_ptr<NeighbourCalls> calls) : m_calls(std::move(calls)) {
        m_calls->calls.push_back("library init");
    }
    std::shared_ptr<platform::ViewController> viewController() override {
        if (!m_screen) m_screen = std::make_shared<platform::ViewController>();
        return m_screen;
    }
    void setCameraPicker(const std::weak_ptr<StillCameraPicker>& picker) override {
        // The weak pointer is tried at the moment of the call, so an empty or already expired
        // picker is recorded as nil.
        m_calls->calls.push_back(picker.lock() ? "setCameraPicker" : "setCameraPicker nil");
    }
    void setPreset(const std::shared_ptr<PresetBase>& preset) override {
        m_calls->calls.push_back("setPreset " + (preset ? preset->counterName() : std::string("nil")));
    }
    void setPresentDocumentUUID(const std::optional<std::string>& uuid) override {
        m_calls->calls.push_back("setPresentDocumentUUID " + uuid.value_or("nil"));
    }

private:
    std::shared_ptr<NeighbourCalls> m_calls;
    std::shared_ptr<platform::ViewController> m_screen;
};

}  // namespace

void CameraFixture::SetUp() {
    TestSandbox::SetUp();
    // Saved before useDevice overwrites the current profile; TearDown puts this copy back.
    m_savedProfile = platform::DeviceProfile::current();
    useDevice(platform::DeviceProfile::Idiom::Phone, 320, 480);
    DocumentStore::forgetInstances();
    platform::Clock::useVirtualTime();
    platform::ConsoleCapture::start();
    ImageImport::instance()->resetForTesting();
    m_source = std::make_shared<platform::ScriptedFrameSource>();
    m_device = std::make_shared<platform::CaptureDevice>(
        m_source,
        platform::CaptureDevice::Capabilities{ { 0, 1, 2 }, { 0, 1 }, { 0, 1, 2 }, { 0, 1, 2 }, false });
    // Registered before any screen exists, so that a capture manager built later finds the
    // scripted camera.
    platform::CaptureDevice::setDefaultDevice(m_device);
    m_store = DocumentStore::localInstance();
    // The store opens on a thread of its own, in real time while virtual time runs ahead.
    ASSERT_TRUE(runMainLoopWhileGettingOn([&] { return m_store->isReady(); }, 10, 0.001));
}

// The screen is detached first and the loop turned, so that pending work runs while its objects
// still exist. The touch injector was built on a reference to the window and therefore goes before
// it; the store is released last, after a second turn of the loop.
void CameraFixture::TearDown() {
    if (m_window) m_window->setRootViewController(nullptr);
    settle(1);
    m_finger.reset();
    m_navigation.reset();
    m_picker.reset();
    m_window.reset();
    CaptureManager::resetSharedForTesting();
    platform::CaptureDevice::setDefaultDevice(nullptr);
    settle(1);
    m_store.reset();
    DocumentStore::forgetInstances();
    ImageImport::instance()->resetForTesting();
    platform::DeviceProfile::setCurrent(m_savedProfile);
    TestSandbox::TearDown();
}

void CameraFixture::useDevice(platform::DeviceProfile::Idiom idiom, double width, double height,
                              const std::string& systemVersion) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.idiom = idiom;
    profile.screenSize = std::pair{ width, height };
    profile.systemVersion = systemVersion;
    // The model follows the idiom alone, whatever size or system version was asked for.
    profile.model = idiom == platform::DeviceProfile::Idiom::Tablet ? "iPad3,4" : "iPhone5,2";
    platform::DeviceProfile::setCurrent(profile);
}

void CameraFixture::showCamera() {
    const auto size = platform::DeviceProfile::current().screenSize.value_or(std::pair{ 320.0, 480.0 });
    m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, size.first, size.second));
    m_window->makeKeyAndVisible();
    m_finger = std::make_unique<platform::TouchInjector>(*m_window);
    CameraNeighbours neighbours;
    // The factories below capture this shared pointer rather than the fixture, so the record stays
    // valid for as long as the screen holds them.
    auto calls = m_neighbours;
    neighbours.makeDocumentLibrary = [calls] { return std::make_shared<RecordingLibrary>(calls); };
    neighbours.makeSettings = [calls] {
        calls->calls.push_back("settings init");
        return std::make_shared<platform::ViewController>();
    };
    neighbours.makePageFlipBook = [calls](const std::shared_ptr<Page>& page) {
        calls->calls.push_back("initWithPage " + (page ? page->pageUUID() : std::string("nil")));
        return std::make_shared<platform::ViewController>();
    };
    // The job counts are read at each call, so a test can change them in m_neighbours after the
    // screen is shown.
    neighbours.processorJobCount = [calls] { return calls->processorJobs; };
    neighbours.uploaderJobCount = [calls] { return calls->uploaderJobs; };
    m_picker = StillCameraPicker::init(neighbours);
    m_navigation = std::make_shared<platform::NavigationController>(m_picker);
    m_window->setRootViewController(m_navigation);
    settle();
    // The shake detector is shared by the whole process and SetUp does not reset it, so movement
    // left by an earlier test is levelled out here.
    holdSteady();
}

// Waits up to 10 seconds of loop time for running animations, then turns the loop for the given
// time. An animation still running after that is not reported as a failure.
void CameraFixture::settle(double seconds) {
    platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
    platform::RunLoop::main().runFor(seconds);
}

// The predicate is checked before the bound, so a condition that already holds succeeds at once.
// Each pass moves the loop on by 0.05 s, and the short real sleep gives background threads time to
// work.
bool CameraFixture::waitFor(const std::function<bool()>& predicate, double timeout) {
    ProgressBound bound(timeout);
    while (!predicate()) {
        if (bound.passed()) return false;
        platform::RunLoop::main().runFor(0.05, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CameraFixture::holdSteady() {
    auto& detector = ShakeDetector::sharedDetector();
    // The sample has a length of about 1 (0.39² + 0.92² ≈ 0.998), which is gravity alone on a
    // tilted device. It is repeated so that earlier movement fades from the reading.
    for (int i = 0; i < 60; ++i) detector.accelerometer({ 0, 0.39, 0.92 });
}

void CameraFixture::queueStill(int width, int height) {
    // Width and height are swapped because stills are stored lying across: the default 480 x 640
    // page is a bitmap 640 wide and 480 high.
    platform::Bitmap bitmap = platform::Bitmap::allocate(height, width, true);
    // Filling by bytes per row covers any row padding too. The picture is flat, with no edges to
    // find; shootPage supplies the corners separately.
    std::memset(bitmap.mutablePixels(), 200, static_cast<size_t>(bitmap.bytesPerRow()) * bitmap.height());
    m_source->pushStill(platform::StillCapture::of(std::make_shared<platform::Image>(std::move(bitmap)),
                                                   platform::Value(platform::Dictionary{})));
}

void CameraFixture::shootPage(bool waitForDialog) {
    queueStill();
    TrackedCorners tracked;
    tracked.corners = { platform::Point{ 100, 80 }, { 540, 80 }, { 100, 400 }, { 540, 400 } };
    tracked.frame = { 640, 480 };
    m_picker->setLastRect(tracked);
    holdSteady();
    // Counted before the shot, so that the line of an earlier picture cannot end the wait below.
    const int delivered = linesContaining("--- crop edges values");
    startPicture();
    ASSERT_TRUE(waitFor([&] { return linesContaining("--- crop edges values") > delivered; }));
    if (waitForDialog) {
        ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    }
    // Both conditions matter to a test that shoots again: the page is saved and the button accepts
    // another picture.
    ASSERT_TRUE(
        waitFor([&] { return !m_picker->imageBeingSaved() && m_picker->shootButton()->isEnabled(); }));
    settle();
}

void CameraFixture::shootIntoTheEditor() {
    auto import = ImageImport::instance();
    import->resetForTesting();
    // The stored picture lies across; upright, a point (x, y) shows at (480 - y, x), so (100, 80)
    // becomes (400, 100) and (540, 400) becomes (80, 540).
    m_source->pushStill(platform::StillCapture::of(pagePhoto(640, 480, 100, 80, 540, 400),
                                                   platform::Value(platform::Dictionary{})));
    holdSteady();
    m_picker->startTakePicture();
    ASSERT_TRUE(waitFor([&] {
        auto preview = import->previewFrame();
        return preview && preview->corners() &&
               m_navigation->topViewController() == preview->viewController();
    }));
    settle(0.5);
}

void CameraFixture::startPicture() {
    // The still before hands its state back on its own thread a little after its delivery.
    if (auto manager = m_picker->captureManager()) {
        // If this times out, the assertion returns from this helper before any picture is asked
        // for, but the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return !manager->isTakingPhoto(); }));
    }
    m_picker->startTakePicture();
}

// Counts matching lines, not matches within a line, over all the captured output. For new lines
// only, compare with an earlier count as shootPage does.
int CameraFixture::linesContaining(const std::string& text) {
    int count = 0;
    for (const auto& line : platform::ConsoleCapture::lines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

std::shared_ptr<Document> CameraFixture::documentFor(const std::optional<std::string>& uuid) const {
    return uuid ? m_store->documentForUUID(*uuid) : nullptr;
}

}  // namespace folivan::testing
