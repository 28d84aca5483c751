// Every screen the launched application reaches, on a phone and a tablet, upright and turned, read as a
// person reads it: no text drawn shorter than it is. FOLIVAN_SCREEN_PICTURES names a folder to keep the
// pictures of the tour in.
#include <gtest/gtest.h>

#include <tuple>

#include "FakeScanner.h"
#include "FakeServiceBrowser.h"
#include "app/AppDelegate.h"
#include "app/LibraryScreens.h"
#include "capture/ImageImport.h"
#include "capture/ImportMenu.h"
#include "capture/StillCameraPicker.h"
#include "core/ThreadManager.h"
#include "library/DisplayPageController.h"
#include "library/DocumentLibraryViewController.h"
#include "library/PageFlipBook.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchInjector.h"
#include "scanner/ScanLookup.h"
#include "scanner/ScanView.h"
#include "scanner/ScannerCell.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/app/CameraStandIns.h"
#include "tests/app/LaunchFixture.h"
#include "tests/scanner/ScannerScreenFixture.h"
#include "tests/support/ScreenReading.h"

namespace folivan {
namespace {

using platform::InterfaceOrientation;

// (tablet, turned)
class ScreenTourTest : public LaunchFixture, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    // The order matters: the device is chosen and the fakes and configuration are in place before
    // the application launches, and the turn comes last, when there is a window to turn.
    void SetUp() override {
        LaunchFixture::SetUp();
        useDevice(std::get<0>(GetParam()));
        ImageImport::instance()->resetForTesting();
        ThreadManager::start();
        testing::FakeServiceBrowser::install();
        m_scanner.setImages({ testing::FakeScanner::dimeImage(testing::scannedJpeg(510, 660, 0)) });
        // The fake scanner's port is known only at run time, so it is passed on through the
        // sandbox's configuration, written before the lookup is made.
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "scanner_port", m_scanner.port() } }),
            platform::Sandbox::configurationPath());
        // The lookup is made after the fake browser is installed and before "Office" is announced,
        // so it is there to hear of the service. The service resolves to the loopback address,
        // where m_scanner listens.
        m_lookup = std::make_shared<ScanLookup>();
        testing::FakeServiceBrowser::current()->found("Office")->resolveWith(
            "office.local.", { testing::FakeService::ipv4("127.0.0.1") });

        AppDelegate::Services services;
        services.camera = withLibraryScreen(CameraStandIns::neighbours(), m_lookup);
        m_delegate = std::make_shared<AppDelegate>(services);
        ASSERT_TRUE(m_delegate->didFinishLaunching(platform::Application::shared()));
        m_finger = std::make_unique<platform::TouchInjector>(*m_delegate->window());
        m_store = DocumentStore::localInstance();
        // The store becomes ready some time after the launch, and document() creates documents in
        // it, so no test body starts before that.
        ASSERT_TRUE(wait([&] { return m_store->isReady(); }));
        if (std::get<1>(GetParam()))
            platform::Application::shared().rotateTo(InterfaceOrientation::LandscapeRight, 0);
        settle();
    }

    void TearDown() override {
        // Turned back while the screens are there to turn: with no window turning, the device stays turned.
        platform::Application::shared().rotateTo(InterfaceOrientation::Portrait, 0);
        // SetUp can stop at a failed assertion before the delegate or its window exists, hence the
        // two checks. Removing the root controller takes the screens out of the window before the
        // finger, store and lookup are released.
        if (m_delegate && m_delegate->window()) m_delegate->window()->setRootViewController(nullptr);
        settle();
        m_finger.reset();
        m_store.reset();
        // Stopping them logs to the sandbox's diagnostics, so they stop before the sandbox goes.
        m_lookup.reset();
        ImageImport::instance()->resetForTesting();
        testing::FakeServiceBrowser::uninstall();
        LaunchFixture::TearDown();
    }

    // Real time has to pass here, because the scanner's replies arrive over a socket and cannot be
    // brought forward by a test clock.
    static bool wait(const std::function<bool()>& predicate, double seconds = 30) {
        return testing::waitInRealTime(predicate, seconds);
    }
    // Waits at most 10 seconds for running animations to end, then turns the loop a little longer
    // for blocks that their ends have queued. The result of the wait is ignored, so an animation
    // that never ends delays the tour but does not fail it here.
    static void settle() {
        wait([] { return platform::Animation::runningCount() == 0; }, 10);
        platform::RunLoop::main().runFor(0.05);
    }
    // Names the run in failure messages and picture names: (true, true) gives "tablet-turned", so
    // the picture of "library" is kept under "tablet-turned-library".
    std::string profile() const {
        return std::string(std::get<0>(GetParam()) ? "tablet" : "phone") +
               (std::get<1>(GetParam()) ? "-turned" : "");
    }
    platform::NavigationController& navigation() { return *m_delegate->navigationController(); }

    // The screen as it stands: every text whole; its picture kept when asked for.
    void look(const std::string& screen) {
        settle();
        platform::Window& window = *m_delegate->window();
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // print the very texts that were cut.
        EXPECT_EQ(testing::cutTexts(window), std::vector<std::string>{}) << screen << ", " << profile();
        testing::savePicture(window, profile() + "-" + screen);
    }

    // The picture is encoded once and the same bytes are written for each page, so a document of
    // three pages has three equal files. The commit comes after the loop, when the pages and their
    // pictures exist.
    std::shared_ptr<Document> document(const std::string& name, int pages) {
        auto made = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        made->setDocumentName(name);
        auto picture = platform::BitmapContext::render(600, 800, [](platform::BitmapContext&) {});
        auto bytes = platform::JpegCodec::encode(*picture, 0.9);
        for (int i = 0; i < pages; ++i) {
            auto page = m_store->createNewPageForDocument(made);
            EXPECT_TRUE(bytes && platform::writeFileAtomically(page->processedFileURL(), *bytes));
        }
        EXPECT_TRUE(made->commitSilent());
        return made;
    }

    // Back on the library: whatever it presented closed, whatever was pushed over it popped.
    void backTo(DocumentLibraryViewController& shelf) {
        // Popping changes the navigation stack alone, so a screen presented by the library is
        // dismissed separately, and first. Both go without animation.
        if (shelf.presentedViewController()) shelf.dismissViewController(false);
        navigation().popToViewController(&shelf, false);
        settle();
    }

    // Searches the whole stack, since the camera may lie over the library. Gives null when no
    // library is on it, which the tour asserts against before using the result.
    std::shared_ptr<DocumentLibraryViewController> library() {
        for (auto& screen : navigation().viewControllers())
            if (auto found = std::dynamic_pointer_cast<DocumentLibraryViewController>(screen)) return found;
        return nullptr;
    }

    testing::FakeScanner m_scanner;
    std::shared_ptr<ScanLookup> m_lookup;
    std::shared_ptr<DocumentStore> m_store;
    std::unique_ptr<platform::TouchInjector> m_finger;
};

// One launch serves the whole tour. The stops build on each other: after each branch backTo
// returns to the library, from which the next one starts, so a new stop has to leave the library
// on top as well.
TEST_P(ScreenTourTest, EveryScreenShowsItsTextsWhole) {
    auto one = document("Untitled", 1);
    auto three = document("Three pages", 3);
    auto picker = m_delegate->cameraPicker();
    ASSERT_TRUE(picker);
    // A new user is asked first whether to set up uploads.
    settle();
    // The question is optional here: if it does not appear the tour goes on, but once it is there
    // it has to be cancelled, or it would cover the screens that follow.
    if (m_delegate->window()->findView("Welcome to Folivan")) {
        EXPECT_TRUE(m_finger->tapText("Cancel"));
    }
    // The application may start on the camera or on the library. Either way both are looked at and
    // the library ends up on top: from the camera through its documents button, from the library
    // by opening the camera and popping it again.
    if (navigation().topViewController() == picker) {
        look("camera");
        picker->documentsButtonTapped();
    } else {
        look("library-first");
        library()->cameraButtonTouched();
        look("camera");
        navigation().popViewController(false);
    }
    auto shelf = library();
    ASSERT_TRUE(shelf);
    look("library");

    // A document of one page opens in the page viewer, with its details and its export menu.
    shelf->thumbnailImageClicked(one->documentUUID());
    settle();
    auto book = std::dynamic_pointer_cast<PageFlipBook>(navigation().topViewController());
    ASSERT_TRUE(book);
    look("page-viewer");
    auto viewer = book->visibleViewer();
    viewer->openInButton()->tap();
    look("export-menu");
    viewer->dismissViewController(false);
    settle();
    viewer->detailsTouched();
    look("details");
    // The fields are found by type, not by caption. The predicate lets through nothing but text
    // fields, which is what makes the static cast below valid.
    auto fields = m_delegate->window()->findViews(
        [](const platform::View& v) { return dynamic_cast<const platform::TextField*>(&v) != nullptr; });
    ASSERT_FALSE(fields.empty());
    auto field = std::static_pointer_cast<platform::TextField>(fields.front());
    ASSERT_TRUE(field->becomeFirstResponder());
    look("details-editing");
    // Editing ends before the tap on "Category", so that the tap meets the details as they stand
    // without a field being edited.
    field->resignFirstResponder();
    EXPECT_TRUE(m_finger->tapText("Category"));
    look("category-picker");
    // The first parameter is the tablet flag: there the details button is touched a second time
    // before going back, while on a phone backTo alone does the clearing.
    if (std::get<0>(GetParam())) viewer->detailsTouched();
    backTo(*shelf);

    // A document of several pages opens as the curtain over its pages.
    shelf->thumbnailImageClicked(three->documentUUID());
    look("page-library");
    backTo(*shelf);

    shelf->settingsButtonTouched();
    look("settings");
    EXPECT_TRUE(m_finger->tapText("WebDAV account"));
    look("webdav-form");
    backTo(*shelf);

    // The import menu, the network scanner's screen and its scanned page.
    shelf->importButtonTouched();
    auto menu = shelf->importMenu();
    ASSERT_TRUE(menu);
    look("import-menu");
    // The menu has its own navigation controller, separate from navigation(). The scanner's screen
    // and the scanned pages are pushed on that one, so the checks below read its top.
    auto menuNavigation = menu->navigationController();
    EXPECT_TRUE(m_finger->tapText("Office"));
    settle();
    auto scanner = std::dynamic_pointer_cast<ScannerCell>(menuNavigation->topViewController());
    ASSERT_TRUE(scanner);
    // The button is not enabled as soon as the screen appears, and a tap before then would not
    // start the scan.
    ASSERT_TRUE(wait([&] { return scanner->scanButton()->isEnabled(); }));
    look("scanner");
    scanner->scanButton()->tap();
    std::shared_ptr<ScanView> scanned;
    // The predicate also fills in scanned on each try. It holds once the scan's screen is on top
    // and has its "Done" button, so the picture shows the finished scan and not the spinner.
    ASSERT_TRUE(wait([&] {
        scanned = std::dynamic_pointer_cast<ScanView>(menuNavigation->topViewController());
        if (!scanned) return false;
        // "Done" takes the place of the spinner shown while the scan runs.
        for (const auto& item : scanned->navigationItem().rightBarButtonItems())
            if (item->title() == "Done") return true;
        return false;
    }));
    look("scanned-pages");
    // The menu's own stack is unwound to the menu before the menu itself is closed.
    menuNavigation->popToRootViewController(false);
    menu->dismissViewController(false);
    settle();
}

// Two flags combined give four runs. The names contain letters only, as GoogleTest requires of
// parameter names: (true, false) becomes "TabletUpright".
INSTANTIATE_TEST_SUITE_P(Profiles, ScreenTourTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Tablet" : "Phone") +
                                    (std::get<1>(info.param) ? "Turned" : "Upright");
                         });

}  // namespace
}  // namespace folivan
