/*
 * Drives complete photo imports through the shared ImageImport instance and checks what reaches
 * the document store, the navigation bars and the home screen. A run begins in start(), which
 * pushes the crop editor and waits for corner detection; tapping "Next" or "Done" then saves the
 * page directly or asks for a category first. The import instance and the store outlive a single
 * run, so the tests compare counts and flags across runs. Work off the main thread arrives through
 * the main run loop, which is why settle(), runUntil() and runFor() stand between an action and
 * its check.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "capture/CaptureSettingsController.h"
#include "capture/CategoryMenuController.h"
#include "capture/ImageImport.h"
#include "core/Settings.h"
#include "imaging/SavedCorners.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CloudImageFile.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/ReceiptPreset.h"
#include "tests/capture/ImportFixture.h"

namespace folivan {
namespace {

using platform::Point;
using testing::pagePhoto;

class ImportRunTest : public testing::ImportFixture {
protected:
    // An import run as the photo chooser starts one, onto the fixture's navigation controller.
    void start(const std::shared_ptr<platform::Image>& image, const std::string& documentUUID = "",
               std::shared_ptr<PresetBase> category = nullptr) {
        // The instance is shared between runs, so the options are set again here even when they
        // are null, empty or zero. Otherwise a second start() in one test could inherit the
        // category or target document of the first.
        auto import = ImageImport::instance();
        import->setDefPreset(category);
        import->setLetImageImportUpload(true);
        import->setMultipageImport(false);
        import->setDpi(0);
        import->setDocumentUUID(documentUUID);
        import->push(m_navigation, image, platform::Value());
        import->setHomeController(m_home);
        // The wait below also ends when the editor is not on top, since there is then no detection
        // to wait for. Its result is not asserted, so a timeout shows up in the calling test's own
        // checks.
        settle();
        // The editor seeks the photo's corners away from the main thread; a person waits for them.
        runUntil(
            [&] { return !editorShown() || (import->cornerButton() && import->cornerButton()->isEnabled()); },
            10);
    }

    // A borrowed pointer, good for comparing or for immediate use; it does not keep the controller
    // alive once it leaves the stack.
    platform::ViewController* top() const { return m_navigation->topViewController().get(); }
    // False both when the run has no preview frame, as after cleanup, and when another controller
    // such as the category picker covers the editor.
    bool editorShown() const {
        auto preview = ImageImport::instance()->previewFrame();
        return preview && top() == preview->viewController().get();
    }

    // The saved corner string's points against the page's corners in the picture.
    static void expectCornersNear(const std::string& corners, const std::array<Point, 4>& expected,
                                  double tolerance) {
        // Points are compared by index in the order top left, top right, bottom left, bottom
        // right, so a string with the right points in the wrong order fails. A failed ASSERT
        // leaves only this helper; the calling test goes on.
        auto points = SavedCorners::parse(corners);
        ASSERT_TRUE(points) << corners;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR((*points)[i].x, expected[i].x, tolerance) << corners;
            EXPECT_NEAR((*points)[i].y, expected[i].y, tolerance) << corners;
        }
    }
};

TEST_F(ImportRunTest, APhotoWithoutTargetIsCroppedCategorisedAndSavedIntoANewDocument) {
    // The picture is 600 x 800 and its page spans (100, 150) to (500, 650), the same rectangle the
    // saved corners are held against at the end.
    start(pagePhoto(600, 800, 100, 150, 500, 650));
    ASSERT_TRUE(editorShown());
    auto import = ImageImport::instance();
    auto preview = import->previewFrame();
    EXPECT_EQ(top()->title(), "Manual Crop");
    // Cropping being on together with corners being present shows that the detection begun by
    // opening the editor has found the page.
    EXPECT_EQ(preview->cropEdges(), 1);
    ASSERT_TRUE(preview->corners());
    EXPECT_FALSE(m_navigation->isToolbarHidden());
    ASSERT_EQ(top()->toolbarItems().size(), 5u);
    EXPECT_EQ(top()->toolbarItems()[3], import->cornerButton());
    ASSERT_TRUE(top()->navigationItem().rightBarButtonItem());
    // No target document was given, so the button leads on to a further step; a run with a target
    // shows "Done" instead.
    EXPECT_EQ(top()->navigationItem().rightBarButtonItem()->title(), "Next");

    tap("Next");
    auto picker = std::dynamic_pointer_cast<CategoryMenuController>(m_navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), "Select Category");
    EXPECT_TRUE(m_navigation->isToolbarHidden());
    // These are looked up by name in the whole window, so the rows must really be on screen and
    // not just in the picker's data.
    for (const char* name : { "Documents", "Receipts", "Biz Cards", "Whiteboards", "Misc" })
        EXPECT_NE(m_window->findView(name), nullptr) << name;
    EXPECT_EQ(m_window->findView("Autodetect"), nullptr);
    EXPECT_EQ(picker->table()->cellForRow(platform::IndexPath::forRow(0, 0))->accessoryType(),
              platform::TableViewCell::AccessoryType::None);

    tap("Documents");
    settle();
    EXPECT_EQ(top(), m_home.get());
    // The home screen records the saved flag as it appears, so the flag has to be set before the
    // editor and picker are popped.
    EXPECT_TRUE(m_home->wasSavedOnAppear);
    auto document = importedDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->categoryUUID(), DocumentPreset::classUuid);
    ASSERT_EQ(document->pages().size(), 1u);
    auto page = document->pages().front();
    EXPECT_TRUE(page->selectedCropMode());
    // The stored corners are in the pixels of the photo, not in the turned coordinates of the
    // editor. The tolerance of 8 per coordinate leaves room for the detector.
    expectCornersNear(page->initialCorners(), { Point{ 100, 150 }, { 500, 150 }, { 100, 650 }, { 500, 650 } },
                      8);
    // The run is over: the home screen's arrival cleaned up, and the bars are as before.
    EXPECT_FALSE(import->previewFrame());
    EXPECT_TRUE(m_navigation->isToolbarHidden());
    EXPECT_EQ(usageCount("scanner_doc"), 1);
}

TEST_F(ImportRunTest, APhotoForATargetDocumentIsAddedWithItsCategoryWithoutAsking) {
    // Builds the target document without any user interface: a receipt page goes straight into a
    // new document, whose ID the import then reports.
    ASSERT_TRUE(ImageImport::instance()->finishedWithImage(pagePhoto(300, 900, 0, 0, 1, 1),
                                                           PresetBase::make<ReceiptPreset>(), nullptr));
    // Copied before start(), which sets the import's document ID anew. The run itself gets no
    // category, so a receipt page at the end can only have taken it from the target.
    const std::string target = ImageImport::instance()->documentUUID();
    start(pagePhoto(400, 900, 100, 100, 300, 800), target);
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(top()->navigationItem().rightBarButtonItem()->title(), "Done");
    tap("Done");
    EXPECT_EQ(top(), m_home.get());
    auto document = m_store->documentForUUID(target);
    ASSERT_EQ(document->pages().size(), 2u);
    for (const auto& page : document->pages()) EXPECT_EQ(page->selectedSizeName(), ReceiptPreset::classUuid);
    // Still one document: the second page joined the target and did not open a document of its
    // own.
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(ImportRunTest, ADefaultCategoryCreatesThePageAtOnceAndBackingOutSavesNothing) {
    auto misc = PresetBase::make<MiscPreset>();
    // With a category passed in, "Next" has nothing left to ask, so it saves and returns home
    // without showing the picker.
    start(pagePhoto(600, 800, 100, 150, 500, 650), "", misc);
    tap("Next");
    EXPECT_EQ(top(), m_home.get());
    EXPECT_TRUE(m_home->wasSavedOnAppear);
    ASSERT_TRUE(importedDocument());
    EXPECT_EQ(importedDocument()->categoryUUID(), MiscPreset::classUuid);

    start(pagePhoto(600, 800, 100, 150, 500, 650), "", misc);
    ASSERT_TRUE(editorShown());
    // The first run left the flag true; a new run must clear it, or backing out would be reported
    // to the home screen as a save.
    EXPECT_FALSE(ImageImport::instance()->wasSaved());
    m_navigation->popViewController(true);
    settle();
    EXPECT_EQ(top(), m_home.get());
    EXPECT_FALSE(m_home->wasSavedOnAppear);
    EXPECT_FALSE(ImageImport::instance()->previewFrame());
    // Both counts are the first run's. The abandoned second run adds neither a document nor a
    // scan.
    EXPECT_EQ(m_store->documentList().size(), 1u);
    EXPECT_EQ(Settings::scanCount(), 1);
}

TEST_F(ImportRunTest, APageThatCannotBeSavedKeepsTheUserInTheEditorWithABanner) {
    auto misc = PresetBase::make<MiscPreset>();
    // This test creates no document with this ID. The run nevertheless counts as having a target,
    // so the button to tap further down is "Done".
    start(pagePhoto(600, 800, 100, 150, 500, 650), "5D0C0E57-0000-4000-8000-00000000DEAD", misc);
    // A library that could not be opened gives no page, not even in a new document.
    DocumentStore::forgetInstances();
    // Overwriting the file comes after forgetting the instances, so that the next localInstance()
    // opens the broken file instead of returning a store that is already open.
    std::ofstream(platform::Sandbox::documentsPath() + "/localdb4.sqlite", std::ios::trunc)
        << "not a database";
    m_store = DocumentStore::localInstance();
    // Having run the readiness step and being ready are separate: the first only says that the
    // check is finished. Waiting for it makes the following false mean a failed opening and not
    // one still under way.
    ASSERT_TRUE(runUntil([&] { return m_store->readinessStepRan(); }));
    ASSERT_FALSE(m_store->isReady());
    tap("Done");
    EXPECT_TRUE(editorShown());
    EXPECT_FALSE(ImageImport::instance()->wasSaved());
    EXPECT_NE(m_window->findView("Page could not be saved"), nullptr) << m_window->describeTree();
    EXPECT_EQ(Settings::scanCount(), 0);
    EXPECT_TRUE(m_store->documentList().empty());
    // The banner goes after its three seconds; the editor stays.
    platform::RunLoop::main().runFor(3.5);
    settle();
    // The loop ran for 3.5 seconds against the banner's three, so it has gone by now, while the
    // editor underneath must not have been popped with it.
    EXPECT_EQ(m_window->findView("Page could not be saved"), nullptr);
    EXPECT_TRUE(editorShown());
}

// Just after launch the library may still be being checked: the page waits for it instead of being
// refused, and a second tap meanwhile adds no second page.
TEST_F(ImportRunTest, APageMadeBeforeTheLibraryIsReadyWaitsForIt) {
    auto misc = PresetBase::make<MiscPreset>();
    start(pagePhoto(600, 800, 100, 150, 500, 650), "", misc);
    ASSERT_TRUE(editorShown());
    // Forgotten only once the editor is up, so that it is the saving of the page, and not the
    // opening of the editor, that meets a store still being set up.
    DocumentStore::forgetInstances();
    auto opened = std::make_shared<std::atomic<bool>>(false);
    // Holds the store in its opening step until the test sets the flag, for at most 1000 x 10 ms,
    // about ten seconds, so a failing test cannot block it for good. The flag is shared by value
    // because the step may still be running after the test body has returned. The hook has to be
    // in place before localInstance() is called.
    DocumentStore::setBeforeSetUpStep([opened](DocumentStore::SetUpStep step) {
        for (int i = 0; i < 1000 && step == DocumentStore::SetUpStep::Opening && !*opened; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    m_store = DocumentStore::localInstance();
    tap("Next");
    tap("Next");
    // Confirms that both taps came while the store was still held back; without this the test
    // could pass without any waiting having taken place.
    EXPECT_FALSE(m_store->readinessStepRan()) << "the library's check is still to come";
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(m_window->findView("Page could not be saved"), nullptr);

    *opened = true;
    ASSERT_TRUE(runUntil([&] { return top() == m_home.get(); }));
    // The hook belongs to the class and not to one store, so it is cleared before other stores are
    // opened.
    DocumentStore::setBeforeSetUpStep({});
    EXPECT_TRUE(m_home->wasSavedOnAppear);
    auto documents = m_store->documentList();
    ASSERT_EQ(documents.size(), 1u);
    // One page from two taps: the second tap was ignored while the first page was waiting.
    EXPECT_EQ(documents.front()->pages().size(), 1u);
    EXPECT_EQ(documents.front()->categoryUUID(), MiscPreset::classUuid);
}

TEST_F(ImportRunTest, WhenICloudIsChosenButNotReadyThePageGoesToTheDeviceWithABanner) {
    const std::string container = m_root + "/container";
    ASSERT_TRUE(platform::makeDirectories(container));
    // Naming a container folder in the configuration lets iCloud be chosen as the target while it
    // is still not ready, which the two assertions below establish before the import is tried.
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "icloud_container", container } }),
                                  platform::Sandbox::configurationPath());
    ASSERT_TRUE(Settings::saveToCloud());
    ASSERT_FALSE(DocumentStore::isCloudReady());
    ASSERT_TRUE(ImageImport::instance()->finishedWithImage(pagePhoto(300, 400, 0, 0, 1, 1),
                                                           PresetBase::make<DocumentPreset>(), nullptr));
    settle();
    EXPECT_TRUE(importedDocument());
    EXPECT_NE(m_window->findView("iCloud not ready,\n document saved to device"), nullptr)
        << m_window->describeTree();
}

// Limits shown by the cases: a size of 60 still gives 0, while 120 already gives 180 and 240 gives
// 270. It is not rounding to the nearest turn, as 359 gives 270 and not 0. Negative angles mirror
// the positive ones, and 400 and 720 give 0.
TEST_F(ImportRunTest, RotationsSnapToQuarterTurnsOverHalfOpenIntervals) {
    struct Case {
        float degrees;
        int snapped;
    };
    for (const Case& c : { Case{ 75, 90 },
                           { 45, 0 },
                           { -45, 0 },
                           { 400, 0 },
                           { -200, -180 },
                           { 120, 180 },
                           { 240, 270 },
                           { -120, -180 },
                           { -240, -270 },
                           { 60, 0 },
                           { -60, 0 },
                           { 61, 90 },
                           { 119.9f, 90 },
                           { 359, 270 },
                           { -75, -90 },
                           { 720, 0 } }) {
        EXPECT_EQ(ImageImport::snappedRotation(c.degrees), c.snapped) << c.degrees;
    }
    start(pagePhoto(600, 800, 60, 100, 400, 600));
    auto import = ImageImport::instance();
    auto corners = import->previewFrame()->corners();
    ASSERT_TRUE(corners);
    import->glRotation(45, {});
    // 45 degrees snaps to 0, so nothing may change: the photo keeps its width and the preview
    // keeps the very same corners object.
    EXPECT_EQ(import->chosenImage()->size().width, 600);
    EXPECT_EQ(import->previewFrame()->corners(), corners);
    // A quarter turn turns the photo and switches cropping off; the outline is left as it was.
    import->glRotation(75, {});
    EXPECT_EQ(import->chosenImage()->size().width, 800);
    EXPECT_EQ(import->chosenImage()->size().height, 600);
    EXPECT_EQ(import->previewFrame()->cropEdges(), 0);
    EXPECT_EQ(import->previewFrame()->corners(), corners);
    import->glRotation(-200, {});
    // -200 snaps to a half turn, which leaves the 800 x 600 size as the quarter turn made it, and
    // cropping stays off.
    EXPECT_EQ(import->chosenImage()->size().width, 800);
    EXPECT_EQ(import->previewFrame()->cropEdges(), 0);

    // The page is the whole turned photo: no corners, not cropped, laid across as the photo now is.
    tap("Next");
    tap("Documents");
    settle();
    auto document = importedDocument();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages().size(), 1u);
    auto page = document->pages().front();
    EXPECT_EQ(page->initialCorners(), "");
    EXPECT_FALSE(page->selectedCropMode());
    EXPECT_GT(page->selectedSizeWidth(), page->selectedSizeHeight());
}

TEST_F(ImportRunTest, TheCornerButtonDetectsAwayFromTheMainThreadAndALateResultIsDropped) {
    start(pagePhoto(600, 800, 100, 150, 500, 650));
    auto import = ImageImport::instance();
    auto preview = import->previewFrame();
    // Clears what the opening detection found, so that corners and cropping seen later can only
    // come from the button.
    preview->setCorners(nullptr);
    preview->setCropEdges(0);
    import->cornerButtonTouched();
    // The button is disabled as soon as detection starts and enabled again when the result is in,
    // which makes it the signal to wait for.
    EXPECT_FALSE(import->cornerButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return import->cornerButton()->isEnabled(); }));
    EXPECT_TRUE(preview->corners());
    EXPECT_EQ(preview->cropEdges(), 1);

    // Backed out while detecting, then a new run on another picture: the old result lands nowhere.
    preview->setCorners(nullptr);
    import->cornerButtonTouched();
    import->cleanup();
    start(pagePhoto(600, 800, 250, 300, 450, 500), "", PresetBase::make<MiscPreset>());
    // Gives the abandoned detection time to deliver its result. The old preview is still held by
    // this test, so it can be checked for having stayed without corners.
    platform::RunLoop::main().runFor(0.5);
    settle();
    EXPECT_FALSE(preview->corners());
    auto fresh = import->previewFrame();
    ASSERT_NE(fresh, preview);
    auto found = fresh->corners();
    ASSERT_TRUE(found);
    // The new picture's page is smaller: its editor corners (turned a quarter) lie near (300, 350) and
    // (500, 150).
    EXPECT_NEAR(found->tlCorner()->x(), 300, 10);
    // The editor's x comes from the photo's y, here 300 and 500. The first picture's page would
    // give 150 and 650, so its late result landing here would miss by far more than 10.
    EXPECT_NEAR(found->trCorner()->x(), 500, 10);
}

TEST_F(ImportRunTest, TheOptionsPanelOpensOverTheEditorChangesItAndClosesForTheCategory) {
    auto misc = PresetBase::make<MiscPreset>();
    start(pagePhoto(600, 800, 100, 150, 500, 650), "", misc);
    auto import = ImageImport::instance();
    auto editor = import->previewFrame();
    import->optionsButtonTouched();
    settle();
    auto panel = import->optionsPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->preview(), editor);
    EXPECT_TRUE(panel->shouldUpdate());
    // While the panel is open the editor underneath takes no touches; closing the panel must give
    // them back.
    EXPECT_FALSE(editor->handleTouch());
    EXPECT_TRUE(panel->view()->window());
    // Its colour row changes the editor, not the category.
    const bool colour = editor->color();
    panel->colorCell()->setIsOn(!colour);
    panel->colorRowTapped(*panel->colorCell());
    EXPECT_EQ(editor->color(), !colour);
    import->optionsButtonTouched();
    settle();
    // The import has let go of the panel, but the local pointer keeps the object alive, so its
    // view can still be checked for having left the window.
    EXPECT_FALSE(import->optionsPanel());
    EXPECT_TRUE(editor->handleTouch());
    EXPECT_FALSE(panel->view()->window());
    import->optionsButtonTouched();
    settle();
    // The panel was opened again just above, so this tap meets it open: moving on has to close it
    // and still save the colour chosen in the editor.
    tap("Next");
    EXPECT_FALSE(import->optionsPanel());
    EXPECT_EQ(top(), m_home.get());
    EXPECT_EQ(importedDocument()->pages().front()->selectedColorMode(), !colour);
}

TEST_F(ImportRunTest, APanoramaIsShownAndDetectedThroughAScaledCopyAndSavedInItsOwnFrame) {
    auto misc = PresetBase::make<MiscPreset>();
    // The page spans (1000, 200) to (3000, 800) in a 4000 x 1000 photo. The editor gets a smaller
    // copy of the same 4 to 1 shape, while the saved page refers to the full photo.
    start(pagePhoto(4000, 1000, 1000, 200, 3000, 800), "", misc);
    auto import = ImageImport::instance();
    ASSERT_TRUE(import->scaledImage());
    EXPECT_EQ(import->previewImage(), import->scaledImage());
    EXPECT_LT(import->scaledImage()->size().width, 4000);
    EXPECT_NEAR(import->scaledImage()->size().width / import->scaledImage()->size().height, 4, 0.01);
    // The editor's picture is turned a quarter, so its y runs along the photo's width; the bottom
    // corners are therefore held against the copy's width and not its height.
    auto corners = import->previewFrame()->corners();
    ASSERT_TRUE(corners);
    // Detected in the copy's points.
    EXPECT_LT(std::max(corners->blCorner()->y(), corners->brCorner()->y()),
              static_cast<int>(import->scaledImage()->size().width));
    tap("Next");
    auto page = importedDocument()->pages().front();
    // Corners found in the copy are scaled back up to the photo, and any detection error grows by
    // the same factor, hence the wider tolerance of 30.
    EXPECT_EQ(page->originalPixelWidth(), 4000);
    expectCornersNear(page->initialCorners(),
                      { Point{ 1000, 200 }, { 3000, 200 }, { 1000, 800 }, { 3000, 800 } }, 30);
}

TEST_F(ImportRunTest, AJpegTurnedByItsExifOrientationIsCroppedUpright) {
    // Upright the photo is 600 x 800 with its page at (60, 100)-(320, 700); it is stored on its side,
    // turned back by the EXIF orientation 6.
    auto upright = pagePhoto(600, 800, 60, 100, 320, 700);
    const int storedWidth = 800, storedHeight = 600;
    platform::Bitmap stored = platform::Bitmap::allocate(storedWidth, storedHeight, true);
    // Stored pixel (x, y) is taken from column 599 - y and row x of the upright photo. Stored (0,
    // 0), for example, is the upright top right corner, which a clockwise quarter turn puts back
    // in place.
    for (int y = 0; y < storedHeight; ++y)
        for (int x = 0; x < storedWidth; ++x)
            std::memcpy(stored.mutablePixels() + 4 * (y * storedWidth + x),
                        upright->bitmap().pixels() + 4 * (x * 600 + (storedHeight - 1 - y)), 4);
    auto bytes =
        platform::JpegCodec::encode(platform::Image(std::move(stored), 1, platform::Image::Right), 0.95);
    ASSERT_TRUE(bytes);
    auto photo = platform::JpegCodec::decode(*bytes);
    ASSERT_TRUE(photo);
    // The decoder must keep the orientation as a property of the image; were it lost, the rest of
    // the test would not exercise a turned photo.
    ASSERT_EQ(photo->imageOrientation(), platform::Image::Right);
    auto misc = PresetBase::make<MiscPreset>();
    start(photo, "", misc);
    // A quarter turn turns the picture as it is seen, not as it is stored.
    auto turned = CloudImageFile::rotateUIImage(photo, 90),
         expected = CloudImageFile::rotateUIImage(upright, 90);
    ASSERT_EQ(turned->size(), expected->size());
    // The points lie partly on the page and partly beside it, so a turn in the wrong direction
    // would show. Only the first channel is compared, with a wide tolerance because the JPEG is
    // lossy.
    for (auto [x, y] : { std::pair{ 200, 200 }, { 400, 300 }, { 650, 250 }, { 150, 450 }, { 700, 150 } }) {
        const int offset = 4 * (y * expected->bitmap().width() + x);
        EXPECT_NEAR(turned->bitmap().pixels()[offset], expected->bitmap().pixels()[offset], 40)
            << x << ", " << y;
    }
    tap("Next");
    auto page = importedDocument()->pages().front();
    EXPECT_EQ(page->originalPixelWidth(), 600);
    EXPECT_EQ(page->originalPixelHeight(), 800);
    // The page is 320 - 60 = 260 pixels wide; at 150 pixels per inch and 25.4 mm per inch that is
    // about 44 mm.
    EXPECT_NEAR(page->selectedSizeWidth(), 260 / 150.0 * 25.4, 3);
    expectCornersNear(page->initialCorners(), { Point{ 60, 100 }, { 320, 100 }, { 60, 700 }, { 320, 700 } },
                      8);
}

}  // namespace
}  // namespace folivan
