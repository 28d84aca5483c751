/*
 * Gives each test a 320 by 568 point window and undoes the shared state afterwards. Set-up puts a
 * phone profile and virtual time in place before it makes the window; tear-down turns the screen
 * upright, lets animations run out and puts the old profile back. A subclass with its own SetUp
 * calls this one first, and with its own TearDown calls this one last.
 */
#pragma once
// A phone-sized key window on virtual time for the view tests, with a finger to touch it.

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

class ScreenFixture : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        m_savedProfile = profile;
        profile.idiom = platform::DeviceProfile::Idiom::Phone;
        profile.screenSize = std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
        platform::Clock::useVirtualTime();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_finger = std::make_unique<platform::TouchInjector>(*m_window);
    }

    void TearDown() override {
        platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
        settle();
        // The finger was built on a reference to the window, so it goes first.
        m_finger.reset();
        m_window.reset();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        TestSandbox::TearDown();
    }

    // Lets every running animation and queued block finish.
    static void settle() {
        platform::RunLoop::main().runUntil([] { return platform::Animation::runningCount() == 0; }, 10);
        // Gives blocks queued as the last animation ended a turn as well.
        platform::RunLoop::main().runFor(0.01);
    }

    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<platform::TouchInjector> m_finger;
    platform::DeviceProfile m_savedProfile;
};

}  // namespace folivan::testing
