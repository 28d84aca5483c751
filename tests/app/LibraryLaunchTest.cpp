// The launch makes the library reachable: a tablet opens on it, a phone's documents button pushes one.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/CameraStandIns.h"
#include "app/LibraryScreens.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "library/DocumentLibraryViewController.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

class LibraryLaunchTest : public testing::TestSandbox, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        DocumentStore::forgetInstances();
        platform::Console::startCapture();
        m_savedProfile = platform::DeviceProfile::current();
        auto profile = m_savedProfile;
        bool tablet = GetParam();
        profile.model = tablet ? "iPad3,4" : "iPhone5,2";
        profile.idiom =
            tablet ? platform::DeviceProfile::Idiom::Tablet : platform::DeviceProfile::Idiom::Phone;
        profile.screenSize = tablet ? std::pair{ 768.0, 1024.0 } : std::pair{ 320.0, 568.0 };
        platform::DeviceProfile::setCurrent(profile);
        Device::detectDevice();
    }
    void TearDown() override {
        m_delegate.reset();
        platform::RunLoop::main().runFor(0.2);
        DocumentStore::forgetInstances();
        platform::DeviceProfile::setCurrent(m_savedProfile);
        Device::detectDevice();
        TestSandbox::TearDown();
    }
    std::shared_ptr<AppDelegate> m_delegate;
    platform::DeviceProfile m_savedProfile;
};

TEST_P(LibraryLaunchTest, TabletOpensOnTheLibraryPhoneOnTheCameraWhoseDocumentsButtonPushesIt) {
    AppDelegate::Services services;
    services.camera = withLibraryScreen(CameraStandIns::neighbours());
    m_delegate = std::make_shared<AppDelegate>(services);
    ASSERT_TRUE(m_delegate->didFinishLaunching(platform::Application::shared()));
    auto navigation = m_delegate->navigationController();
    auto picker = m_delegate->cameraPicker();
    ASSERT_TRUE(picker);
    auto root = navigation->viewControllers().front();
    if (GetParam()) {
        EXPECT_TRUE(std::dynamic_pointer_cast<DocumentLibraryViewController>(root));
        std::dynamic_pointer_cast<DocumentLibraryViewController>(root)->cameraButtonTouched();
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(navigation->topViewController(), picker);
    } else {
        EXPECT_EQ(root, picker);
        picker->documentsButtonTapped();
        platform::RunLoop::main().runFor(0.5);
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_TRUE(
            std::dynamic_pointer_cast<DocumentLibraryViewController>(navigation->topViewController()));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, LibraryLaunchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

}  // namespace
}  // namespace folivan
