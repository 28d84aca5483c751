/*
 * Drives the application delegate through launch, version changes, backgrounding and the Dropbox
 * hand-back, and checks what it leaves in the settings, the captured console, the badge and the
 * calls to its services. The fixture sets up the sandbox and starts console capture, then a test
 * starts the delegate through launch(), passing lambdas for the services it wants to watch. Work
 * put off to the main run loop happens only while a test runs that loop, so such results are
 * awaited with runUntil and a time limit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppDelegate.h"
#include "core/Settings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/DropboxSession.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

class AppDelegateTest : public testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // The sandbox comes first, then stores kept from an earlier test are dropped, so that a
        // store made now does not belong to the previous sandbox.
        DocumentStore::forgetInstances();
        platform::ConsoleCapture::start();
    }
    void TearDown() override {
        // A test that acts out an update stands in another version; the build's comes back.
        platform::Bundle::setShortVersionString(m_buildVersion);
        DocumentStore::forgetInstances();
        TestSandbox::TearDown();
    }
    // Read when the fixture is constructed, before a test body can change the version.
    const std::string m_buildVersion = platform::Bundle::shortVersionString();
    // One launch of the application, as far as its delegate goes.
    std::shared_ptr<AppDelegate> launch(AppDelegate::Services services = {}) {
        auto delegate = std::make_shared<AppDelegate>(std::move(services));
        EXPECT_TRUE(delegate->didFinishLaunching(platform::Application::shared()));
        return delegate;
    }
    // Index of the first captured line that contains the text, or SIZE_MAX if there is none. That
    // value would pass as the later of two lines in a less-than check, so callers test for it
    // first.
    static size_t lineIndex(const std::string& text) {
        auto lines = platform::ConsoleCapture::lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) return i;
        }
        return SIZE_MAX;
    }
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndQueuesTheQueuesForLater) {
    bool queuesMade = false;
    AppDelegate::Services services;
    services.makeQueues = [&] { queuesMade = true; };
    auto delegate = launch(services);
    EXPECT_FALSE(queuesMade) << "the queues come after launch has returned";
    // Markers in the order launch should print them; their indexes must strictly rise, though
    // other lines may fall between.
    std::vector<size_t> order = { lineIndex("hw.machine string = "), lineIndex("diagnostics client time: "),
                                  lineIndex("camera init time: "), lineIndex("camera show time: "),
                                  lineIndex("Folivan version is: ") };
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(order[i], SIZE_MAX) << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]);
        }
    }
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->navigationController()->navigationBar().barStyle(), platform::BarStyle::Black);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return queuesMade; }, 5));
    auto local = DocumentStore::localInstance();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return local->isReady(); }, 10))
        << "the local store is ready once its own thread has checked and tidied it";
}

// A first launch on 1.0 makes a new user, a second on the same version an old one, and a third on
// 1.1 an updated one. The five scans are counted after the first relaunch and survive the second
// launch; the third resets them to 0 and removes the usage dictionary.
TEST_F(AppDelegateTest, VersionCheckOverThreeLaunches) {
    platform::Bundle::setShortVersionString("1.0");
    launch();
    EXPECT_TRUE(Settings::isNewUser());
    EXPECT_FALSE(Settings::isUpdatedUser());
    EXPECT_EQ(Settings::storedFolivanVersion(), "1.0");

    relaunch();
    for (int i = 0; i < 5; ++i) Settings::incrementScanCount();
    Settings::incrementStatsCounter("shoot_doc");
    launch();
    EXPECT_FALSE(Settings::isNewUser());
    EXPECT_FALSE(Settings::isUpdatedUser());
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Old user!"));
    EXPECT_EQ(Settings::scanCount(), 5);

    relaunch();
    platform::Bundle::setShortVersionString("1.1");
    launch();
    EXPECT_FALSE(Settings::isNewUser());
    EXPECT_TRUE(Settings::isUpdatedUser());
    EXPECT_EQ(Settings::scanCount(), 0);
    EXPECT_FALSE(platform::UserDefaults::standard().dictionaryForKey("folivan_usage_count_dict"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Version has changed from 1.0 to 1.1"));
}

TEST_F(AppDelegateTest, BadgeAddsTheQueuesJobsAndAPhotoBeingSaved) {
    AppDelegate::Services services;
    services.queues.processorJobCount = [] { return 2; };
    services.queues.uploaderJobCount = [] { return 1; };
    services.queues.imageBeingSaved = [] { return true; };
    auto delegate = launch(services);
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 0);
    // Two processor jobs, one uploader job and one photo being saved make 4. The badge is still 0
    // after launch because it is set on leaving the active state.
    delegate->willResignActive(platform::Application::shared());
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 4);
}

// The three callbacks write to one list, so the check covers the order across services: the
// viewfinder restarts on entering the foreground, the processor only on becoming active.
TEST_F(AppDelegateTest, BackgroundAndForegroundStopAndResumeTheProcessorAndViewfinder) {
    std::vector<std::string> calls;
    AppDelegate::Services services;
    services.suspendProcessor = [&] { calls.push_back("suspend"); };
    services.resumeProcessor = [&] { calls.push_back("resume"); };
    services.setStopViewFinderUpdate = [&](bool stop) {
        calls.push_back(stop ? "stop viewfinder" : "start viewfinder");
    };
    auto delegate = launch(services);
    auto& application = platform::Application::shared();
    delegate->didEnterBackground(application);
    delegate->willEnterForeground(application);
    delegate->didBecomeActive(application);
    EXPECT_EQ(calls,
              (std::vector<std::string>{ "suspend", "stop viewfinder", "start viewfinder", "resume" }));
}

TEST_F(AppDelegateTest, BackgroundingWithARequestedResynchronisationEndsTheProcess) {
    // A fresh process rather than a fork: the threads earlier tests left would not exist in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends before its TearDown: its sandbox is made inside this test's, which ours removes.
    const char* temporary = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer getenv returned. Later only the pointer's
    // nullness is used, to choose between restoring the variable and unsetting it.
    const std::string savedTemporary = temporary ? temporary : "";
    ::setenv("TMPDIR", m_root.c_str(), 1);
    // The process is expected to end with code 0 inside didEnterBackground. The exit after it is
    // reached only if that call returns, and gives 3 when the viewfinder had been stopped and 4
    // when not, so the code tells the two failures apart.
    EXPECT_EXIT(
        {
            bool viewfinderStopped = false;
            AppDelegate::Services services;
            services.setStopViewFinderUpdate = [&](bool) { viewfinderStopped = true; };
            auto delegate = launch(services);
            delegate->setExitOnBackgrounding(true);
            delegate->didEnterBackground(platform::Application::shared());
            std::exit(viewfinderStopped ? 3 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    temporary ? ::setenv("TMPDIR", savedTemporary.c_str(), 1) : ::unsetenv("TMPDIR");
}

TEST_F(AppDelegateTest, OnlyAVerifiedDropboxHandBackLinks) {
    testing::FakeDropbox dropbox("dummyappkey0001", "dummysecret0001");
    platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
    for (const auto& [key, value] : dropbox.configuration()) settings[key] = platform::Value(value);
    // The fake's settings have to be in the sandbox's configuration file before launch, so that
    // the delegate starts with them in place.
    platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath());
    auto delegate = launch();
    auto& application = platform::Application::shared();
    auto previous = application.delegate();
    application.setDelegate(delegate);
    int linkedNotices = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &linkedNotices, "DropboxLinked", nullptr, [&](const platform::Notification&) { ++linkedNotices; });
    EXPECT_FALSE(delegate->handleOpenURL(application, "other://1/connect?state=x&code=c"));
    {
        testing::FakeBrowser browser;
        ASSERT_TRUE(platform::DropboxSession::shared().link());
        // Waits for the notice rather than relying on link() having returned, and keeps the fake
        // browser alive until it comes.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return linkedNotices > 0; }, 10));
    }
    EXPECT_EQ(linkedNotices, 1);
    EXPECT_TRUE(platform::DropboxSession::shared().isLinked());
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("App linked successfully to Dropbox!"));
    for (const std::string& secret :
         { std::string("dummyappkey0001"), std::string("dummysecret0001"), dropbox.oauth().accessToken() })
        EXPECT_FALSE(platform::ConsoleCapture::hasLineContaining(secret));
    // The observer is keyed by the address of a local and captures it by reference, so it has to
    // go before the function ends.
    platform::NotificationCenter::defaultCenter().removeObserver(&linkedNotices);
    application.setDelegate(previous);
    platform::DropboxSession::shared().unlinkAll();
    EXPECT_FALSE(platform::DropboxSession::shared().isLinked());
}

}  // namespace
}  // namespace folivan
