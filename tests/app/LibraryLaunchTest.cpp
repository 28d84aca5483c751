// The launch makes the library reachable (a tablet opens on it, a phone's documents button pushes one) and
// hands it its neighbours: the app list behind "More", and a Google Drive client whose authorisation lives
// in the keychain item the uploader reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppDelegate.h"
#include "app/GoogleDriveAccount.h"
#include "app/LibraryScreens.h"
#include "applist/VelmoraAppsiOSLib.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "library/DocumentLibraryViewController.h"
#include "library/ThumbnailScroll.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/OAuthToken.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/app/CameraStandIns.h"
#include "tests/app/LaunchFixture.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/TestSandbox.h"

namespace folivan {
namespace {

// Every test here runs twice: the parameter is true for a tablet and false for a phone, and
// useDevice applies it once the base fixture is set up.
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
    // The bottom of the stack is what the launch opened on, so it tells the two devices apart
    // before any button is touched.
    auto root = navigation->viewControllers().front();
    if (GetParam()) {
        EXPECT_TRUE(std::dynamic_pointer_cast<DocumentLibraryViewController>(root));
        std::dynamic_pointer_cast<DocumentLibraryViewController>(root)->cameraButtonTouched();
        // The run loop has to turn before the stack is read, to give the change of screen time to
        // happen.
        platform::RunLoop::main().runFor(0.5);
        EXPECT_EQ(navigation->topViewController(), picker);
    } else {
        EXPECT_EQ(root, picker);
        picker->documentsButtonTapped();
        platform::RunLoop::main().runFor(0.5);
        // Two controllers mean the library was pushed above the camera and did not replace it.
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_TRUE(
            std::dynamic_pointer_cast<DocumentLibraryViewController>(navigation->topViewController()));
    }
}

TEST_P(LibraryLaunchTest, MoreShowsTheAppListAsASheetOnATabletAndPushedOnAPhone) {
    auto neighbours = withLibraryScreen(CameraStandIns::neighbours());
    // No application delegate is launched here. The library comes straight from the factory that
    // withLibraryScreen filled in, and stands in a navigation controller in a key window so that
    // it can both present and push.
    auto library = std::static_pointer_cast<DocumentLibraryViewController>(neighbours.makeDocumentLibrary());
    auto navigation = std::make_shared<platform::NavigationController>(library);
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    window->setRootViewController(navigation);
    library->moreAppsTapped();
    platform::RunLoop::main().runFor(0.5);
    // A sheet is found as the library's presented controller, a push as the top of the stack. If
    // neither happened the cast below gives null, and the assertion stops the test before the list
    // is used.
    auto* shown = GetParam() ? library->presentedViewController() : navigation->topViewController().get();
    auto* list = dynamic_cast<VelmoraAppsiOSLib*>(shown);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->navigationBarStyle(), platform::BarStyle::Black);
}

// The file is checked in the background while the first screen shows: a library found damaged only once
// the library screen is up shows nothing from it, gets the alert, keeps a copy and loses no row or file.
TEST_P(LibraryLaunchTest, ALibraryFoundDamagedAfterTheScreensShowIsKeptAsideAndLosesNothing) {
    {
        // The block limits the life of this store pointer, so the test holds none of its own by
        // the time the file is altered.
        auto store = DocumentStore::localInstance();
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10));
        // Each pass makes one document with two pages, and each page gets a processed file and a
        // thumbnail. Two passes therefore leave 2 documents, 4 pages and 8 files, the numbers
        // counted at the end.
        for (int i = 0; i < 2; ++i) {
            auto page = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
            auto second = store->createNewPageForDocument(page->document());
            for (const auto& each : { page, second }) {
                each->setStateIsReady(true);
                platform::writeFileAtomically(each->processedFileURL(), { 'j', 'p', 'g' });
                platform::writeFileAtomically(each->thumbnailFileURL(), { 'j', 'p', 'g' });
            }
            page->document()->setStateIsReady(true);
            ASSERT_TRUE(page->document()->commitSilent());
        }
        platform::RunLoop::main().runFor(0.5);
        // With the instances forgotten, the launch below has to open the database file afresh and
        // meets the damage.
        DocumentStore::forgetInstances();
    }
    const std::string file = platform::Sandbox::documentsPath() + "/localdb4.sqlite";
    // The checkpoint comes first because the damage is done to the main database file, and rows
    // that SQLite still held in a write-ahead log would not be in it yet.
    testing::checkpointDatabase(file);
    // Only the check of every index against its table finds this.
    testing::makeEmptyIndexLeaf(file, testing::rootPageOf(file, "Page_document"));
    // The opening is held until the test has looked at the screens, however long a loaded machine takes to
    // show them, and let go as the test ends, whatever ended it.
    auto screensShown = std::make_shared<std::atomic<bool>>(false);
    // Only the Opening step waits; other steps pass straight through. The wait must happen off
    // this thread, since this thread raises the flag. The lambda holds its own share of the flag,
    // which therefore outlives the test body if the hook does.
    DocumentStore::setBeforeSetUpStep([screensShown](DocumentStore::SetUpStep step) {
        if (step != DocumentStore::SetUpStep::Opening) return;
        while (!*screensShown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    struct LetGo {
        std::shared_ptr<std::atomic<bool>> shown;
        // The flag goes up before the hook is cleared: an opening already inside the hook watches
        // only the flag, so clearing the hook alone would leave it waiting. A destructor does this
        // because a failed ASSERT returns early.
        ~LetGo() {
            *shown = true;
            DocumentStore::setBeforeSetUpStep({});
        }
    } letGo{ screensShown };

    AppDelegate::Services services;
    services.camera = withLibraryScreen(CameraStandIns::neighbours());
    m_delegate = std::make_shared<AppDelegate>(services);
    ASSERT_TRUE(m_delegate->didFinishLaunching(platform::Application::shared()));
    auto navigation = m_delegate->navigationController();
    // A phone starts on the camera, so its documents button brings up the library; a tablet
    // already has it on top.
    if (!GetParam()) m_delegate->cameraPicker()->documentsButtonTapped();
    platform::RunLoop::main().runFor(0.5);
    auto library = std::dynamic_pointer_cast<DocumentLibraryViewController>(navigation->topViewController());
    ASSERT_TRUE(library);
    EXPECT_FALSE(DocumentStore::localInstance()->readinessStepRan()) << "the check is still to come";
    *screensShown = true;

    auto store = DocumentStore::localInstance();
    // The condition is polled while the main run loop turns, for at most 10 seconds, since the
    // verdict arrives some time after the flag is raised.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return platform::ConsoleCapture::hasLineContaining("Alert: The library could not be opened"); },
        10));
    EXPECT_FALSE(store->isReady());
    EXPECT_EQ(store->openProblem(), DocumentStore::OpenProblem::Damaged);
    EXPECT_FALSE(store->keptCopyName().empty());
    // Another half second gives any late thumbnail the chance to appear, so the emptiness checked
    // next is not just a matter of timing.
    platform::RunLoop::main().runFor(0.5);
    // A section that was never made and one without buttons both count as showing nothing.
    auto section = library->thumbScroll()->sectionForKey(DocumentLibraryViewController::sectionKey, false);
    EXPECT_TRUE(!section || section->buttonCount() == 0) << "nothing is shown from the damaged file";
    // What cannot be read from a damaged file is no proof that a page is unused, so no clean-up
    // may have been logged.
    EXPECT_FALSE(platform::ConsoleCapture::hasLineContaining("Removing orphaned"));
    // The application and the store let go of the file before it is queried directly.
    m_delegate.reset();
    DocumentStore::forgetInstances();
    // NOT INDEXED makes SQLite count from the table itself. It may otherwise count through an
    // index, and the emptied one would give too few rows.
    EXPECT_EQ(testing::runDatabaseSql(file, "SELECT count(*) FROM Page NOT INDEXED"), "4");
    EXPECT_EQ(testing::runDatabaseSql(file, "SELECT count(*) FROM Document NOT INDEXED"), "2");
    int pageFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::documentsPath()))
        pageFiles += entry.path().filename().string().ends_with(".jpg");
    // Four pages with two files each give 8; only the top level of the documents folder is looked
    // at.
    EXPECT_EQ(pageFiles, 8);
}

INSTANTIATE_TEST_SUITE_P(Devices, LibraryLaunchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

using GoogleDriveAccountTest = testing::TestSandbox;

// One account object goes through the whole cycle, so each step relies on the state the previous
// one left: nothing stored, stored and restored, then removed.
TEST_F(GoogleDriveAccountTest, AuthorisationComesFromAndGoesWithTheKeychainItem) {
    GoogleDriveAccount drive;
    EXPECT_FALSE(drive.restoreAuthorisation()) << "nothing stored yet";
    EXPECT_FALSE(drive.hasAuthoriser());

    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    ASSERT_TRUE((platform::OAuthToken{ "access", "refresh", 0 }.save(DriveSignIn::keychainItemName)));
    EXPECT_TRUE(drive.restoreAuthorisation());
    EXPECT_TRUE(drive.hasAuthoriser());
    // The authoriser must have reached the service that makes the requests, not just the account's
    // own answer.
    auto service = std::static_pointer_cast<platform::DriveService>(drive.service());
    ASSERT_TRUE(service->authorizer());

    EXPECT_TRUE(drive.removeAuthorisation());
    EXPECT_FALSE(drive.hasAuthoriser()) << "the service forgets it too";
    EXPECT_FALSE(platform::OAuthToken::load(DriveSignIn::keychainItemName));
    // With the item gone, a second restore must fail and cannot bring the authorisation back.
    EXPECT_FALSE(drive.restoreAuthorisation());
}

}  // namespace
}  // namespace folivan
