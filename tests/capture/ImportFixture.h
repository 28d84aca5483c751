#pragma once
// A phone-sized key window whose navigation controller starts on a home screen, a sandbox whose local
// document store is open, the console's lines kept, and the shared import reset before and after each
// test. Tests run on the main thread and turn its run loop; other threads' work is waited for.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "capture/ImageImport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

// A sheet of white paper on dark ground: the page covers [left, right) x [top, bottom) of the picture.
inline std::shared_ptr<platform::Image> pagePhoto(
    int width, int height, int left, int top, int right, int bottom,
    platform::Image::Orientation orientation = platform::Image::Up) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    std::uint8_t* pixels = bitmap.mutablePixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool paper = x >= left && x < right && y >= top && y < bottom;
            std::uint8_t* p = pixels + 4 * (static_cast<size_t>(y) * width + x);
            p[0] = p[1] = p[2] = paper ? 235 : 45;
            p[3] = 255;
        }
    }
    return std::make_shared<platform::Image>(std::move(bitmap), 1, orientation);
}

// The editor's corners for a page whose corners in the image (of shown width W) are given: the editor
// keeps the picture turned by a quarter, image (X, Y) at editor (Y, W - X), its bottom-left being the
// image's top-left.
inline std::shared_ptr<Tetragon> editorCorners(float W, platform::Point tl, platform::Point tr,
                                               platform::Point bl, platform::Point br) {
    auto at = [W](platform::Point p) {
        return Npoint::pointWithX(static_cast<int>(p.y), static_cast<int>(W - p.x));
    };
    auto corners = std::make_shared<Tetragon>();
    corners->setBlCorner(at(tl));
    corners->setTlCorner(at(tr));
    corners->setBrCorner(at(bl));
    corners->setTrCorner(at(br));
    return corners;
}

// The screen an import run returns to; it notes what the import says of the run as it reappears, where
// the camera screen reads it.
class HomeScreen : public platform::ViewController {
public:
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        wasSavedOnAppear = ImageImport::instance()->wasSaved();
    }
    bool wasSavedOnAppear{ false };
};

class ImportFixture : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_savedProfile = platform::DeviceProfile::current();
        useIdiom(platform::DeviceProfile::Idiom::Phone);
        DocumentStore::forgetInstances();
        platform::Clock::useVirtualTime();
        platform::ConsoleCapture::start();
        resetImport();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_home = std::make_shared<HomeScreen>();
        m_home->setTitle("Home");
        m_navigation = std::make_shared<platform::NavigationController>(m_home);
        m_window->setRootViewController(m_navigation);
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
        settle();
        m_store = DocumentStore::localInstance();
        ASSERT_TRUE(runUntil([&] { return m_store->readinessStepRan(); }));
        ASSERT_TRUE(m_store->isReady());
    }

    void TearDown() override {
        DocumentStore::setBeforeSetUpStep({});
        waitForSavedOriginals();
        resetImport();
        if (m_window) m_window->setRootViewController(nullptr);
        settle();
        m_finger.reset();
        m_navigation.reset();
        m_home.reset();
        m_window.reset();
        platform::RunLoop::main().runFor(1);
        m_store.reset();
        DocumentStore::forgetInstances();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        TestSandbox::TearDown();
    }

    static void useIdiom(platform::DeviceProfile::Idiom idiom) {
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        profile.idiom = idiom;
        profile.screenSize = idiom == platform::DeviceProfile::Idiom::Tablet ? std::pair{ 768.0, 1024.0 }
                                                                             : std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
    }

    // The state a process starts with, as far as the callers rely on it.
    static void resetImport() { ImageImport::instance()->resetForTesting(); }

    static bool runUntil(const std::function<bool()>& predicate, double timeout = 20) {
        return runMainLoopWhileGettingOn(predicate, timeout);
    }

    static void settle() {
        runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.05);
    }

    // Every page of the local store has its original saved, so no file is written into a removed sandbox.
    void waitForSavedOriginals() {
        if (!m_store || !m_store->isReady()) return;
        ASSERT_TRUE(runUntil([&] {
            for (const auto& document : m_store->documentList())
                for (const auto& page : document->pages())
                    if (!page->stateIsOriginalSaved()) return false;
            return true;
        })) << "a page's original was never marked saved";
    }

    std::shared_ptr<Document> importedDocument() const {
        return m_store->documentForUUID(ImageImport::instance()->documentUUID());
    }

    static std::int64_t usageCount(const std::string& name) {
        return platform::UserDefaults::standard().object("folivan_usage_count_dict")[name].integerValue();
    }

    void tap(const std::string& text) {
        auto view = m_window->findView(text);
        ASSERT_NE(view, nullptr) << text << "\n" << m_window->describeTree();
        m_finger->tap(
            view->convertPoint({ view->bounds().width() / 2, view->bounds().height() / 2 }, nullptr));
        settle();
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<HomeScreen> m_home;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::unique_ptr<platform::TouchInjector> m_finger;
    std::shared_ptr<DocumentStore> m_store;
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan::testing
