// The application opens on the camera screen, which reaches the later subsystems through stand-ins.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "tests/app/CameraStandIns.h"
#include "capture/StillCameraPicker.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "tests/app/LaunchFixture.h"

namespace folivan {
namespace {

class CameraLaunchTest : public LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        CameraStandIns::clearCalls();
    }
};

TEST_F(CameraLaunchTest, TheApplicationOpensOnTheCameraScreenWithoutACamera) {
    AppDelegate::Services services;
    services.camera = CameraStandIns::neighbours();
    m_delegate = std::make_shared<AppDelegate>(services);
    ASSERT_TRUE(m_delegate->didFinishLaunching(platform::Application::shared()));
    auto picker = m_delegate->cameraPicker();
    ASSERT_TRUE(picker);
    ASSERT_FALSE(m_delegate->navigationController()->viewControllers().empty());
    EXPECT_EQ(m_delegate->navigationController()->viewControllers().front(), picker);
    EXPECT_TRUE(picker->isViewLoaded());
    EXPECT_TRUE(m_delegate->window()->findView("Take photo"));
    EXPECT_FALSE(picker->captureManager()) << "no camera is configured in the test's sandbox";

    // The delegate's viewfinder switch and saving state are the camera screen's.
    m_delegate->didEnterBackground(platform::Application::shared());
    EXPECT_TRUE(picker->stopViewFinderUpdate());
    m_delegate->willEnterForeground(platform::Application::shared());
    EXPECT_FALSE(picker->stopViewFinderUpdate());

    // The documents button opens the library stand-in and tells it what the camera knows.
    picker->documentsButtonTapped();
    EXPECT_EQ(CameraStandIns::calls(),
              (std::vector<std::string>{ "DocumentLibraryViewController init", "setPreset nil",
                                         "setCameraPicker", "setPresentDocumentUUID nil" }));
    EXPECT_EQ(m_delegate->navigationController()->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace folivan
