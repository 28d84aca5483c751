#pragma once
// A phone-sized key window whose navigation controller starts on a home screen, a fake scanner on
// 127.0.0.1 that the configuration's "scanner_port" points at, and virtual time, so that polls and
// time-outs need not be waited out. Tests run on the main thread and turn its run loop.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeScanner.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "scanner/ScannerCell.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TestSandbox.h"
#include "ui/forms/BannerAlertController.h"
#include "ui/forms/LabelCell.h"
#include "ui/forms/NavigationCell.h"

namespace folivan::testing {

// A page of width x height pixels: white paper with grey bands whose shade follows seed.
inline std::shared_ptr<platform::Image> scannedPage(int width, int height, int seed) {
    platform::Bitmap bitmap = platform::Bitmap::allocate(width, height, true);
    std::uint8_t* pixels = bitmap.mutablePixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels + 4 * (static_cast<size_t>(y) * width + x);
            const bool band = (y / 20) % 4 == 0 && x > width / 10 && x < width * 9 / 10;
            p[0] = p[1] = p[2] = band ? static_cast<std::uint8_t>(40 + 30 * (seed % 5)) : 245;
            p[3] = 255;
        }
    }
    return std::make_shared<platform::Image>(std::move(bitmap), 1, platform::Image::Up);
}

inline std::vector<std::uint8_t> scannedJpeg(int width, int height, int seed) {
    return *platform::JpegCodec::encode(*scannedPage(width, height, seed), 0.9);
}

// Turns the main loop until predicate holds, for work on other threads; false once that work has stood
// for seconds of real time.
inline bool waitInRealTime(const std::function<bool()>& predicate, double seconds) {
    return runMainLoopWhileGettingOn(predicate, seconds);
}

class ScannerScreenFixture : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::Clock::useVirtualTime();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_home = std::make_shared<platform::ViewController>();
        m_home->setTitle("Home");
        m_navigation = std::make_shared<platform::NavigationController>(m_home);
        m_window->setRootViewController(m_navigation);
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
        startFake();
        settle();
    }

    void TearDown() override {
        if (m_navigation) m_navigation->popToRootViewController(false);
        m_screen.reset();
        settle();
        if (m_window) m_window->setRootViewController(nullptr);
        m_finger.reset();
        m_navigation.reset();
        m_home.reset();
        m_window.reset();
        platform::RunLoop::main().runFor(0.5);
        m_fake.reset();
        platform::Clock::useRealTime();
        TestSandbox::TearDown();
    }

    // A fresh fake scanner, the one the configuration names.
    void startFake() {
        m_fake.reset();
        m_fake = std::make_unique<FakeScanner>();
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "scanner_port", m_fake->port() } }),
            platform::Sandbox::configurationPath());
    }

    static bool runUntil(const std::function<bool()>& predicate, double seconds = 30) {
        return platform::RunLoop::main().runUntil(predicate, seconds);
    }
    static bool waitReal(const std::function<bool()>& predicate, double seconds = 30) {
        return waitInRealTime(predicate, seconds);
    }
    static void settle() {
        runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.05);
    }
    // Runs the loop for seconds of (virtual) time.
    static void runFor(double seconds) {
        const double end = platform::Clock::now() + seconds;
        runUntil([end] { return platform::Clock::now() >= end; }, seconds + 5);
    }

    // The scanner's screen pushed onto the navigation, connected and shown with its first reply.
    void open(const FakeScannerElements& elements = {}, const std::string& documentUUID = "") {
        m_fake->setElements(elements);
        m_screen = std::make_shared<ScannerCell>("Office", "Office.local.", "127.0.0.1");
        m_screen->setDocumentUUID(documentUUID);
        m_navigation->pushViewController(m_screen, false);
        ASSERT_TRUE(runUntil([&] { return m_screen->scanElements().state != nullptr || !banner().empty(); }));
        settle();
    }

    // Each row as text: a label row's text; a row that acts when tapped as "Label >"; a segmented row as
    // "Label[a|b]=value", disabled segments marked with "-".
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        if (m_screen->tableSections().empty()) return texts;
        for (const auto& row : *m_screen->tableSections().front()) {
            if (auto label = std::dynamic_pointer_cast<LabelCell>(row)) {
                texts.push_back(label->label());
            } else if (auto action = std::dynamic_pointer_cast<NavigationCell>(row)) {
                texts.push_back(action->label() + " >");
            } else if (auto segments = std::dynamic_pointer_cast<SegmentedCell>(row)) {
                std::string text = segments->label() + "[";
                for (size_t i = 0; i < segments->options().size(); ++i) {
                    if (i) text += "|";
                    if (segments->enabled() && !(*segments->enabled())[i]) text += "-";
                    text += segments->options()[i];
                }
                texts.push_back(text + "]=" + std::to_string(segments->value()));
            }
        }
        return texts;
    }
    std::shared_ptr<SegmentedCell> segmentedRow(const std::string& label) const {
        for (const auto& row : *m_screen->tableSections().front())
            if (auto segments = std::dynamic_pointer_cast<SegmentedCell>(row);
                segments && segments->label() == label)
                return segments;
        return nullptr;
    }

    // The message of the banner shown over the screen, or empty.
    std::string banner() const { return m_screen ? bannerOn(*m_screen) : ""; }
    static std::string bannerOn(platform::ViewController& screen) {
        if (!screen.isViewLoaded()) return "";
        for (const auto& view : screen.view()->subviews())
            if (auto shown = std::dynamic_pointer_cast<BannerAlertController>(view)) return shown->message();
        return "";
    }

    size_t count(const std::string& kind) const {
        size_t n = 0;
        for (const auto& k : m_fake->kinds()) n += k == kind;
        return n;
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_home;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::unique_ptr<platform::TouchInjector> m_finger;
    std::unique_ptr<FakeScanner> m_fake;
    std::shared_ptr<ScannerCell> m_screen;
};

}  // namespace folivan::testing
