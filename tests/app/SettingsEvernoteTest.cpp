// The settings screen as the application makes it signs in to Evernote through the browser against the
// fake service, and out again, on its "Services" row.
#include <gtest/gtest.h>

#include "tests/app/CameraStandIns.h"
#include "app/LibraryScreens.h"
#include "core/Settings.h"
#include "library/SettingsViewController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/EvernoteSession.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeEvernote.h"
#include "tests/support/TestSandbox.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableSection.h"

namespace folivan::testing {
namespace {

// The session is shared by the whole process, while the fake service and the window belong to one
// test. SetUp points the session at the fake's address with the same credentials the fake was
// built with, and TearDown signs it out again.
class SettingsEvernoteTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        platform::EvernoteSession::shared().setUp(m_evernote.server().baseURL(), "folivan",
                                                  "0123456789abcdef");
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Signs out even when the test failed half-way, so no signed-in state is left in the
        // shared session. It comes first, while m_evernote is still there to be called.
        platform::EvernoteSession::shared().logout();
        m_window->setRootViewController(nullptr);
        m_window.reset();
        platform::RunLoop::main().runFor(0.1);
        TestSandbox::TearDown();
    }
    // Looks the row up afresh on each call, so the label read is that of the row now in the table.
    // Gives null when there is no "Services" section or its first row is of another kind.
    std::shared_ptr<NavigationCell> evernoteRow(SettingsViewController& screen) {
        for (const auto& section : screen.tableSections())
            if (section->header()->title() == "Services")
                return std::dynamic_pointer_cast<NavigationCell>(section->objectAtIndex(0));
        return nullptr;
    }

    FakeEvernote m_evernote{ "folivan", "0123456789abcdef" };
    std::shared_ptr<platform::Window> m_window;
};

TEST_F(SettingsEvernoteTest, TheServicesRowSignsInThroughTheBrowserAndOut) {
    // No scanner lookup is passed, as this test opens the settings alone.
    auto made = withLibraryScreen(CameraStandIns::neighbours(), nullptr).makeSettings();
    auto screen = std::dynamic_pointer_cast<SettingsViewController>(made);
    ASSERT_TRUE(screen);
    m_window->setRootViewController(std::make_shared<platform::NavigationController>(screen));
    platform::RunLoop::main().runFor(0.1);
    ASSERT_TRUE(evernoteRow(*screen));
    EXPECT_EQ(evernoteRow(*screen)->label(), "Log in to Evernote");
    {
        FakeBrowser browser;
        screen->actionLoginToEvernote(*evernoteRow(*screen));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return evernoteRow(*screen)->label() == "Log out from Evernote"; }, 20));
    }
    EXPECT_TRUE(Settings::isEvernoteEnabled());
    // The same action signs out when a session exists. Its effect is checked at once, without
    // turning the run loop, unlike the sign-in above.
    screen->actionLoginToEvernote(*evernoteRow(*screen));
    EXPECT_EQ(evernoteRow(*screen)->label(), "Log in to Evernote");
    EXPECT_FALSE(Settings::isEvernoteEnabled());
}

}  // namespace
}  // namespace folivan::testing
