#pragma once
// A phone window on virtual time with a grid in it, a sandbox store, the time zone pinned to UTC, and
// helpers to run work off the main thread while the main loop turns, as the screens drive the grid.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Device.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "library/ThumbnailScrollProtocol.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "storage/CloudImageFile.h"
#include "storage/DocumentStore.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/Require.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

// Keeps every report of the grid.
struct RecordingGridDelegate : ThumbnailScrollProtocol {
    std::vector<std::string> clicked, deleteClicked, droppedOnParent;
    std::vector<std::pair<std::string, std::string>> dropped;
    struct Reorder {
        std::string uuid;
        std::shared_ptr<ThumbnailScrollSection> from;
        int fromPos;
        std::shared_ptr<ThumbnailScrollSection> to;
        int toPos;
    };
    std::vector<Reorder> reordered;
    std::atomic<int> updates{ 0 };

    void thumbnailImageClicked(const std::string& uuid) override { clicked.push_back(uuid); }
    void thumbnailDeleteClicked(const std::string& uuid) override { deleteClicked.push_back(uuid); }
    void thumbnailReordered(const std::string& uuid, const std::shared_ptr<ThumbnailScrollSection>& from,
                            int fromPos, const std::shared_ptr<ThumbnailScrollSection>& to,
                            int toPos) override {
        reordered.push_back({ uuid, from, fromPos, to, toPos });
    }
    void thumbnailDroppedOnParent(const std::string& uuid) override { droppedOnParent.push_back(uuid); }
    void thumbnailDropped(const std::string& uuid, const std::string& on) override {
        dropped.emplace_back(uuid, on);
    }
    void thumbnailScrollUpdate() override { ++updates; }
};

class GridFixture : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        const char* zone = std::getenv("TZ");
        m_savedZone = zone ? zone : "";
        m_hadZone = zone != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        DocumentStore::forgetInstances();
        platform::ConsoleCapture::start();
        m_savedProfile = platform::DeviceProfile::current();
        platform::DeviceProfile profile = m_savedProfile;
        profile.idiom = platform::DeviceProfile::Idiom::Phone;
        profile.screenSize = std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
        platform::Clock::useVirtualTime();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
    }

    // An iPad's profile, for tests of the tablet's layout; TearDown puts the machine's own back.
    static void useTablet() {
        auto profile = platform::DeviceProfile::current();
        profile.model = "iPad3,4";
        profile.idiom = platform::DeviceProfile::Idiom::Tablet;
        profile.screenSize = std::pair{ 768.0, 1024.0 };
        platform::DeviceProfile::setCurrent(profile);
        Device::detectDevice();
    }

    void TearDown() override {
        if (m_grid) waitForPasses(*m_grid);
        settle();
        m_grid.reset();
        m_delegate.reset();
        m_window.reset();
        settle();
        DocumentStore::forgetInstances();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        if (m_hadZone) {
            setenv("TZ", m_savedZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        TestSandbox::TearDown();
    }

    // A 320-point grid filling the window, its first pass done.
    std::shared_ptr<ThumbnailScroll> makeGrid(double height = 568) {
        m_grid = ThumbnailScroll::make({ 0, 0, 320, height });
        m_delegate = std::make_shared<RecordingGridDelegate>();
        m_grid->setDelegate(m_delegate);
        m_window->addSubview(m_grid);
        waitForPasses(*m_grid);
        return m_grid;
    }

    // A simulated iCloud container in the sandbox, its store ready.
    void withCloud() {
        auto container = m_root + "/container";
        platform::makeDirectories(container);
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "icloud_container", container } }),
            platform::Sandbox::configurationPath());
        auto cloud = DocumentStore::cloudInstance();
        ASSERT_TRUE(cloud);
        ASSERT_TRUE(pump([&] { return cloud->isReady(); }));
    }

    // The local store, ready.
    std::shared_ptr<DocumentStore> local() {
        auto store = DocumentStore::localInstance();
        require(pump([&] { return store->isReady(); }), "the local store did not become ready");
        return store;
    }

    // Turns the main loop until the predicate holds, giving other threads real time to work; gives up
    // once their work has stood for timeout seconds.
    static bool pump(const std::function<bool()>& predicate, double timeout = 20) {
        return runMainLoopWhileGettingOn(predicate, timeout, 0.001);
    }

    // Runs work on a worker thread, as the document thread would, while the main loop turns.
    static void offMain(const std::function<void()>& work) {
        std::atomic<bool> done{ false };
        std::thread worker([&] {
            work();
            done = true;
        });
        // The worker uses this frame: a wait that gives up says so and still waits for the worker's end.
        bool finished = pump([&] { return done.load(); });
        if (!finished) ADD_FAILURE() << "the work off the main thread did not end in time";
        worker.join();
        require(finished, "the work off the main thread did not end in time");
    }

    static void pass(ThumbnailScroll& grid, bool animated = false) {
        offMain([&] { grid.updateLocations(animated); });
    }

    static void waitForPasses(ThumbnailScroll& grid) {
        require(pump([&] { return grid.pendingPasses() == 0; }), "the grid's passes did not end");
    }

    // Lets animations and queued blocks finish.
    static void settle() {
        platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.01);
    }

    // Writes the window's picture, at twice its size, as name into the test's working folder.
    static void writePicture(platform::Window& window, const std::string& name) {
        char cwd[4096];
        std::string path = (getcwd(cwd, sizeof cwd) ? std::string(cwd) : ::testing::TempDir()) + "/" + name;
        EXPECT_TRUE(platform::ViewRenderer::writePNG(window, path, 2.0)) << path;
    }

    // A JPEG of one colour in the sandbox.
    std::string makeJpeg(const std::string& name, int width, int height, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
        auto image = platform::BitmapContext::render(width, height, [&](platform::BitmapContext& context) {
            context.fillEllipse({ -width * 2.0, -height * 2.0, width * 5.0, height * 5.0 },
                                { r / 255.0, g / 255.0, b / 255.0, 1 });
        });
        auto bytes = platform::JpegCodec::encode(*image, 0.9);
        std::string path = m_root + "/" + name + ".jpg";
        EXPECT_TRUE(bytes && platform::writeFileAtomically(path, *bytes));
        return path;
    }

    static std::shared_ptr<CloudImageFile> cloudFile(const std::string& path, const std::string& uuid) {
        auto file = CloudImageFile::initWithFileURL(path);
        file->setPageUUID(uuid);
        return file;
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<ThumbnailScroll> m_grid;
    std::shared_ptr<RecordingGridDelegate> m_delegate;
    platform::DeviceProfile m_savedProfile;
    std::string m_savedZone;
    bool m_hadZone{ false };
};

}  // namespace folivan::testing
