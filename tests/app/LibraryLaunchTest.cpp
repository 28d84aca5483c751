// The launch makes the library reachable (a tablet opens on it, a phone's documents button pushes one) and
// hands it its neighbours: the app list behind "More", and a Google Drive client whose authorisation lives
// in the keychain item the uploader reads.
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "tests/app/CameraStandIns.h"
#include "app/GoogleDriveAccount.h"
#include "app/LibraryScreens.h"
#include "applist/VelmoraAppsiOSLib.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "library/DocumentLibraryViewController.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/OAuthToken.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/DocumentStore.h"
#include "tests/app/LaunchFixture.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

class LibraryLaunchTest : public LaunchFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        useDevice(GetParam());
    }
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

TEST_P(LibraryLaunchTest, MoreShowsTheAppListAsASheetOnATabletAndPushedOnAPhone) {
    auto neighbours = withLibraryScreen(CameraStandIns::neighbours());
    auto library = std::static_pointer_cast<DocumentLibraryViewController>(neighbours.makeDocumentLibrary());
    auto navigation = std::make_shared<platform::NavigationController>(library);
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->setRootViewController(navigation);
    library->moreAppsTapped();
    platform::RunLoop::main().runFor(0.5);
    auto* shown = GetParam() ? library->presentedViewController() : navigation->topViewController().get();
    auto* list = dynamic_cast<VelmoraAppsiOSLib*>(shown);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->navigationBarStyle(), platform::BarStyle::Black);
}

INSTANTIATE_TEST_SUITE_P(Devices, LibraryLaunchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

using GoogleDriveAccountTest = testing::TestSandbox;

TEST_F(GoogleDriveAccountTest, AuthorisationComesFromAndGoesWithTheKeychainItem) {
    GoogleDriveAccount drive;
    EXPECT_FALSE(drive.restoreAuthorisation()) << "nothing stored yet";
    EXPECT_FALSE(drive.hasAuthoriser());

    ASSERT_TRUE((platform::OAuthToken{ "access", "refresh", 0 }.save(DriveSignIn::keychainItemName)));
    EXPECT_TRUE(drive.restoreAuthorisation());
    EXPECT_TRUE(drive.hasAuthoriser());
    auto service = std::static_pointer_cast<platform::DriveService>(drive.service());
    ASSERT_TRUE(service->authorizer());

    EXPECT_TRUE(drive.removeAuthorisation());
    EXPECT_FALSE(drive.hasAuthoriser()) << "the service forgets it too";
    EXPECT_FALSE(platform::OAuthToken::load(DriveSignIn::keychainItemName));
    EXPECT_FALSE(drive.restoreAuthorisation());
}

}  // namespace
}  // namespace folivan
