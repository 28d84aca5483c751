/*
 * Drives the import menu by taps in a window, then checks which screen is on top and what reached
 * the document store. The menu sits in its own navigation controller, shown over the home screen
 * or, for the tablet, as the window's root. A tap finds a view by its text and waits for
 * animations to end; the tests then read the menu's stack, the shared ImageImport and the store.
 * Small fakes play the scanners and the discovery daemon, and the photo library is a folder named
 * in the sandbox's configuration. Scanners, target document and photos are set up before the
 * menu's row is tapped.
 */
#include <filesystem>

#include "capture/CategoryMenuController.h"
#include "capture/ImageChooser.h"
#include "capture/ImportMenu.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/net/ServiceBrowser.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/DocumentPreset.h"
#include "storage/ReceiptPreset.h"
#include "tests/capture/ImportFixture.h"

namespace folivan {
namespace {

using testing::pagePhoto;

// A scanner of the list; clearing its mark makes the list deliver its devices to the menu again.
struct FakeScanner : ImportScanner {
    FakeScanner(std::string name, bool fresh) : m_name(std::move(name)), m_new(fresh) {}
    std::string name() const override { return m_name; }
    std::string host() const override { return m_name + ".local"; }
    std::string ip() const override { return "192.168.1.20"; }
    bool isNew() const override { return m_new; }
    // Counts calls rather than changes, so a second clearing of a mark already clear would show.
    // The mark is stored before onChange runs, because the callback hands this same scanner back
    // to the menu.
    void setNew(bool fresh) override {
        m_new = fresh;
        ++marksSet;
        // Calling an empty std::function throws, and scanners made without a callback leave it
        // empty.
        if (onChange) onChange();
    }
    // Keeps the document id the menu passed and returns a plain screen, whose title tells the test
    // that this one was pushed.
    std::shared_ptr<platform::ViewController> scannerScreen(const std::string& documentUUID) override {
        screenDocument = documentUUID;
        auto screen = std::make_shared<platform::ViewController>();
        screen->setTitle("Device Properties");
        return screen;
    }
    std::string m_name;
    bool m_new;
    int marksSet{ 0 };
    // Not an id a test passes, so a scanner whose screen was not asked for differs from one asked
    // with an empty id.
    std::string screenDocument{ "-" };
    std::function<void()> onChange;
};

class ImportMenuTest : public testing::ImportFixture {
protected:
    // The base class goes first, as it sets the phone idiom and opens the store. The menu is built
    // but not shown, so a test can still give it scanners or a target document before present().
    void SetUp() override {
        ImportFixture::SetUp();
        m_menu = std::make_shared<ImportMenu>(platform::TableView::Style::Grouped);
    }
    void TearDown() override {
        // A menu still open is dismissed while the window and the home screen exist, since the
        // base class drops both. There is no presenter when the test closed the menu itself or
        // made it the window's root, and the step is skipped.
        if (m_menuNavigation && m_menuNavigation->presentingViewController()) {
            m_menuNavigation->dismissViewController(false);
            settle();
        }
        m_menuNavigation.reset();
        m_menu.reset();
        ImportFixture::TearDown();
    }

    // The menu as the library screens present it: in its own navigation controller, as a form sheet.
    void present() {
        m_menuNavigation = std::make_shared<platform::NavigationController>(m_menu);
        m_menuNavigation->setModalPresentationStyle(
            platform::ViewController::ModalPresentationStyle::FormSheet);
        // The presentation is animated, so views can be looked up reliably after settle() has
        // returned.
        m_home->presentViewController(m_menuNavigation, true);
        settle();
    }

    // The crop editor's corners: they are looked for in the photo away from the main thread, so they may
    // come a while after the editor.
    static auto editorCorners() {
        // Waits up to 30 seconds and fetches the frame anew on each check, as it may not be there
        // yet. A timeout is not reported here: the result is then null and the caller's
        // ASSERT_TRUE fails.
        platform::RunLoop::main().runUntil(
            [] {
                auto frame = ImageImport::instance()->previewFrame();
                return frame && frame->corners();
            },
            30);
        auto frame = ImageImport::instance()->previewFrame();
        return frame ? frame->corners() : nullptr;
    }

    // Writes the pictures as JPEG files and names their folder in the configuration, which then
    // holds this one key. Call it before the photo row is tapped; the file name is the text a test
    // taps in the chooser.
    void photoLibrary(const std::vector<std::pair<std::string, std::shared_ptr<platform::Image>>>& photos) {
        const std::string folder = m_root + "/photos";
        std::filesystem::create_directories(folder);
        // A failed ASSERT returns from this helper and not from the test, so after a failed write
        // the configuration is left as it was.
        for (const auto& [name, image] : photos)
            ASSERT_TRUE(platform::writeFileAtomically(folder + "/" + name,
                                                      *platform::JpegCodec::encode(*image, 0.95)));
        platform::PropertyList::write(platform::Value(platform::Dictionary{ { "photo_library", folder } }),
                                      platform::Sandbox::configurationPath());
    }

    // Section 1 holds the scanners, and its footer says what was found or what may be wrong.
    std::string footer() const { return m_menu->footerText(1); }
    // A raw pointer, for comparing with m_menu.get(); the navigation controller keeps the screen
    // alive.
    platform::ViewController* menuTop() const { return m_menuNavigation->topViewController().get(); }

    std::shared_ptr<ImportMenu> m_menu;
    std::shared_ptr<platform::NavigationController> m_menuNavigation;
};

TEST_F(ImportMenuTest, WithoutScannersTheMenuHasThePhotoRowAndTellsToCheckTheAccessPoint) {
    present();
    auto table = m_menu->tableView();
    EXPECT_EQ(m_menu->title(), "Import");
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(0), 1);
    // The scanner section exists even with no rows, because its header and footer still have
    // something to say.
    EXPECT_EQ(table->numberOfRows(1), 0);
    EXPECT_EQ(table->cellForRow(platform::IndexPath::forRow(0, 0))->textLabel()->text(), "Camera Roll");
    EXPECT_EQ(m_menu->heightForHeader(*table, 0), 0);
    EXPECT_EQ(m_menu->heightForHeader(*table, 1), 44);
    EXPECT_NE(m_window->findView("Network Scanners"), nullptr);
    EXPECT_EQ(m_menu->footerText(0), "");
    EXPECT_EQ(footer(), "\nNo devices found.\nCheck that you are connected to right access point.");
    // The text the menu returns must also be on the screen, so it is looked up among the window's
    // views.
    EXPECT_NE(m_window->findView(footer()), nullptr);
    tap("Close");
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
}

// A discovery backend whose searches start or not, as the machine's daemon allows.
struct DaemonBrowser : platform::ServiceBrowser {
    explicit DaemonBrowser(bool running) : m_running(running) {}
    // No search is made. The fake just reports whether one could start, and the menu's footer
    // depends on that report.
    void search(const std::string&, const std::string&) override { noteSearchStarted(m_running); }
    void stop() override {}
    bool m_running;
};

TEST_F(ImportMenuTest, WithoutTheDiscoveryDaemonTheEmptyListSaysWhatIsMissingHere) {
    const std::string none = "\nNo devices found.\nCheck that you are connected to right access point.";
    // The browser is a temporary, gone at the end of the statement, so the report has to outlive
    // it for the footer to show it later.
    DaemonBrowser(false).search("_scanner._tcp", "local.");
    present();
    EXPECT_EQ(footer(),
              none + "\nNetwork scanners are found through the avahi daemon, which is not running here.");
    // The extra sentence makes the footer longer, and it still has to fit in the phone's width
    // without being cut.
    EXPECT_TRUE(platform::ViewRenderer::cutTexts(*m_window).empty());

    // Once a search starts again the list has only the access point to blame.
    DaemonBrowser(true).search("_scanner._tcp", "local.");
    // The menu is already open here, so the footer has to follow the new report without being
    // presented again.
    EXPECT_EQ(footer(), none);
}

TEST_F(ImportMenuTest, ScannersAreListedInOrderUnderTheSupportedDevicesAndANewMarkIsClearedOnce) {
    auto first = std::make_shared<FakeScanner>("Office MFP", true);
    auto second = std::make_shared<FakeScanner>("Hall LaserJet", false);
    ImportMenu::Devices devices{ first, second };
    // Runs inside setNew(), so the menu's list is replaced while the caller is still dealing with
    // the tapped scanner. The same two scanners come back in the same order.
    first->onChange = [&] { m_menu->setScanDevices(devices); };
    m_menu->setScanDevices(devices);
    m_menu->setDocumentUUID("DOC-1");
    present();
    auto table = m_menu->tableView();
    ASSERT_EQ(table->numberOfRows(1), 2);
    EXPECT_EQ(table->cellForRow(platform::IndexPath::forRow(0, 1))->textLabel()->text(), "Office MFP");
    EXPECT_EQ(table->cellForRow(platform::IndexPath::forRow(1, 1))->textLabel()->text(), "Hall LaserJet");
    EXPECT_EQ(m_menu->getRealIndex(platform::IndexPath::forRow(1, 1)), 2);
    EXPECT_EQ(footer(),
              "\nSupported Devices:\n- HP LaserJet 100 colorMFP M175nw\n- HP LaserJet 400 colorMFP M475dw\n"
              "- HP LaserJet CM1415fn\n\n* Other HP network scanners might work as well, but they are not "
              "supported.");

    // One tap has three effects checked below: the mark is cleared, the scanner is written to the
    // console, and its screen is pushed with the document id set before.
    tap("Office MFP");
    EXPECT_EQ(first->marksSet, 1);
    EXPECT_FALSE(first->isNew());
    EXPECT_EQ(first->screenDocument, "DOC-1");
    EXPECT_EQ(menuTop()->title(), "Device Properties");
    EXPECT_TRUE(
        platform::ConsoleCapture::hasLineContaining("Clicked: Office MFP, Office MFP.local, 192.168.1.20"));
    // Back to the menu to tap the same row again. The mark is clear by now, so the count has to
    // stay at 1.
    m_menuNavigation->popViewController(false);
    settle();
    tap("Office MFP");
    EXPECT_EQ(first->marksSet, 1);
    EXPECT_EQ(second->marksSet, 0);
}

TEST_F(ImportMenuTest, WithoutAPictureFolderThePhotoRowDoesNothing) {
    // The folder named here is not created, so the photo row has no pictures to offer.
    platform::PropertyList::write(
        platform::Value(platform::Dictionary{ { "photo_library", m_root + "/none" } }),
        platform::Sandbox::configurationPath());
    present();
    tap("Camera Roll");
    // The chooser can come up in two ways, presented on a phone or in a popover on a tablet;
    // neither may happen.
    EXPECT_EQ(m_menuNavigation->presentedViewController(), nullptr);
    EXPECT_FALSE(m_menu->popover());
    EXPECT_EQ(menuTop(), m_menu.get());
}

TEST_F(ImportMenuTest, ALibraryPhotoIsCroppedCategorisedAndSavedAndTheMenuStaysOpenUntilClosed) {
    // The paper covers x 100 to 500 and y 150 to 650 of the 600 x 800 picture. The dark border
    // around it gives the corner search edges to find.
    photoLibrary({ { "desk.jpg", pagePhoto(600, 800, 100, 150, 500, 650) } });
    present();
    tap("Camera Roll");
    // presentedViewController() gives a raw pointer; going through shared_from_this() lets the
    // cast check the type and keeps the chooser alive for the next checks.
    auto chooser = std::dynamic_pointer_cast<ImageChooser>(
        m_menuNavigation->presentedViewController()->shared_from_this());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->homeController().get(), m_menu.get());
    // Cancel closes the chooser and nothing else.
    tap("Cancel");
    EXPECT_EQ(m_menuNavigation->presentedViewController(), nullptr);
    EXPECT_EQ(menuTop(), m_menu.get());

    tap("Camera Roll");
    tap("desk.jpg");
    EXPECT_EQ(m_menuNavigation->presentedViewController(), nullptr);
    auto import = ImageImport::instance();
    ASSERT_TRUE(import->previewFrame());
    // The chooser is gone and the crop editor lies on the menu's own stack, so that stack is where
    // "Next" and the category list follow.
    ASSERT_EQ(menuTop(), import->previewFrame()->viewController().get());
    auto corners = editorCorners();
    ASSERT_TRUE(corners);
    // Written as the page creation turns the editor's corners back into the picture's frame.
    auto point = [](const Npoint& p) {
        // The editor holds image (X, Y) at (Y, 600 - X), so X = 600 - y and Y = x. The paper's
        // top-left (100, 150) is at (150, 500) in the editor and comes back as {100, 150}.
        return "{" + std::to_string(600 - p.y()) + ", " + std::to_string(p.x()) + "}";
    };
    // The order is top-left, top-right, bottom-left, bottom-right of the picture, which are other
    // corners in the editor. Building the text from the corners found means the test does not
    // depend on how exactly the search meets the painted edges.
    const std::string expected = point(*corners->blCorner()) + "|" + point(*corners->tlCorner()) + "|" +
                                 point(*corners->brCorner()) + "|" + point(*corners->trCorner());
    EXPECT_EQ(menuTop()->navigationItem().rightBarButtonItem()->title(), "Next");
    tap("Next");
    EXPECT_TRUE(std::dynamic_pointer_cast<CategoryMenuController>(m_menuNavigation->topViewController()));
    tap("Documents");
    settle();
    EXPECT_EQ(menuTop(), m_menu.get());
    // Saving takes the stack back to the menu, but the sheet that holds the menu has to stay
    // presented.
    EXPECT_EQ(m_home->presentedViewController(), m_menuNavigation.get()) << "the menu closed by itself";
    auto document = importedDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->categoryUUID(), DocumentPreset::classUuid);
    ASSERT_EQ(document->pages().size(), 1u);
    EXPECT_EQ(document->pages().front()->initialCorners(), expected);

    // The next photo through the same menu becomes a document of its own; "Close" then closes the menu.
    tap("Camera Roll");
    tap("desk.jpg");
    ASSERT_TRUE(editorCorners());
    tap("Next");
    tap("Receipts");
    settle();
    EXPECT_EQ(menuTop(), m_menu.get());
    // No target document was set, so the second photo does not join the first one's document.
    EXPECT_EQ(m_store->documentList().size(), 2u);
    EXPECT_EQ(importedDocument()->categoryUUID(), ReceiptPreset::classUuid);
    tap("Close");
    settle();
    EXPECT_EQ(m_home->presentedViewController(), nullptr);
}

TEST_F(ImportMenuTest, FromAPageLibraryThePhotoJoinsItsDocumentWithoutAsking) {
    // Makes the target document directly, without the menu. The null argument is the editor, as no
    // choices were made in one.
    ASSERT_TRUE(ImageImport::instance()->finishedWithImage(pagePhoto(300, 900, 0, 0, 1, 1),
                                                           PresetBase::make<ReceiptPreset>(), nullptr));
    // The id is read before the multipage setting is changed, since that setting decides which
    // document the import goes on with.
    const std::string target = ImageImport::instance()->documentUUID();
    ImageImport::instance()->setMultipageImport(false);
    photoLibrary({ { "till.jpg", pagePhoto(400, 900, 100, 100, 300, 800) } });
    m_menu->setDocumentUUID(target);
    present();
    tap("Camera Roll");
    tap("till.jpg");
    // The target document already has a category, so the editor ends the import with "Done"
    // instead of leading to the category list.
    EXPECT_EQ(menuTop()->navigationItem().rightBarButtonItem()->title(), "Done");
    tap("Done");
    settle();
    EXPECT_EQ(menuTop(), m_menu.get());
    EXPECT_EQ(m_home->presentedViewController(), m_menuNavigation.get()) << "the menu closed by itself";
    // Looked up again by id after the import: one page from the direct call and one from the photo
    // make 2.
    auto document = m_store->documentForUUID(target);
    ASSERT_EQ(document->pages().size(), 2u);
    // No category was picked for this photo, so the page has to take the one of its document.
    EXPECT_EQ(document->pages().back()->selectedSizeName(), ReceiptPreset::classUuid);
}

TEST_F(ImportMenuTest, OnATabletTheChooserIsAPopoverAnchoredAtTheSamePlaceAfterARotation) {
    // SetUp has built the window and the menu for a phone. The idiom is changed afterwards, so the
    // window is resized by hand and the menu has to go by the idiom in force when the row is
    // tapped.
    useIdiom(platform::DeviceProfile::Idiom::Tablet);
    photoLibrary({ { "desk.jpg", pagePhoto(600, 800, 100, 150, 500, 650) } });
    m_window->setFrame({ 0, 0, 768, 1024 });
    m_menuNavigation = std::make_shared<platform::NavigationController>(m_menu);
    m_window->setRootViewController(m_menuNavigation);
    settle();
    tap("Camera Roll");
    auto popover = m_menu->popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isPopoverVisible());
    // Where the panel's left edge belongs: the anchor's middle in window coordinates less half the
    // panel's width. A middle at 200 and a panel 320 wide give 40; a middle at 100 gives -60,
    // which the callers raise to 0 to keep the panel on the screen.
    auto anchoredX = [&] {
        const platform::Rect anchor = m_menu->view()->convertRect(ImportMenu::popoverAnchor(), nullptr);
        return anchor.midX() - popover->panel()->frame().width() / 2;
    };
    EXPECT_NEAR(popover->panel()->frame().x(), std::max(0.0, anchoredX()), 0.5);
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeLeft, 0);
    settle();
    ASSERT_TRUE(popover->isPopoverVisible());
    // The anchor is converted again after the turn, so the comparison is with its place in the
    // landscape layout.
    EXPECT_NEAR(popover->panel()->frame().x(), std::max(0.0, anchoredX()), 0.5);
    // The pick closes the popover; a later rotation leaves it closed.
    tap("desk.jpg");
    EXPECT_FALSE(popover->isPopoverVisible());
    // This turn also puts the shared application back in portrait for the tests that follow.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    // Leaves the menu alone on its stack before TearDown, without an animation to wait for.
    m_menuNavigation->popToRootViewController(false);
    settle();
}

// Pictures for people to look at, in the test's working folder (the build folder's tests/capture).
TEST_F(ImportMenuTest, PicturesOfTheMenuThePhotoPickerAndTheCropEditorAreWritten) {
    photoLibrary({ { "desk.jpg", pagePhoto(600, 800, 100, 150, 500, 650) },
                   { "receipt.jpg", pagePhoto(400, 900, 100, 100, 300, 800) } });
    m_menu->setScanDevices({ std::make_shared<FakeScanner>("Office MFP", true),
                             std::make_shared<FakeScanner>("Hall LaserJet", false) });
    present();
    // At scale 2 the window's 320 points become 640 pixels. Decoding the file again shows that a
    // readable PNG was written and not just a file.
    auto write = [&](const std::string& name) {
        const std::string path = (std::filesystem::current_path() / name).string();
        ASSERT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
        auto picture = platform::PngCodec::decodeFile(path);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->bitmap().width(), 640);
    };
    write("import-menu.png");
    tap("Camera Roll");
    // The picker has to list its photos before its picture is taken, or the file would show an
    // unfilled screen.
    ASSERT_NE(m_window->findView("receipt.jpg"), nullptr);
    write("import-photo-picker.png");
    tap("desk.jpg");
    ASSERT_TRUE(editorCorners()) << "the crop editor shows no corners";
    // The corners are known at this point; a little more run loop time lets the editor show them
    // before the picture is taken.
    platform::RunLoop::main().runFor(0.1);
    write("import-crop-editor.png");
}

}  // namespace
}  // namespace folivan
