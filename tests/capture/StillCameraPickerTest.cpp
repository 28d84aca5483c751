// The camera screen's controls, shots, post-scan choices and multipage runs, driven headless.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "capture/ImageImport.h"
#include "capture/ShakeDetector.h"
#include "core/Settings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/MotionManager.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "storage/AutodetectPreset.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "storage/WhiteBoardPreset.h"
#include "tests/capture/CameraFixture.h"

namespace folivan {
namespace {

using platform::InterfaceOrientation;
using platform::Rect;

// Drives a shown StillCameraPicker with stills queued in advance. Tests change the screen through
// its own methods or a simulated finger, let the run loop settle, then read the controls, the
// store and the console lines. A document counts as finished here once it has been given its
// category's destination.
class StillCameraPickerTest : public testing::CameraFixture {
protected:
    // A Document category with a Dropbox destination, current on a shown camera.
    std::shared_ptr<PresetBase> showDocumentCamera() {
        showCamera();
        auto document = PresetBase::make<DocumentPreset>();
        // This single destination is what destinations() counts later: 1 shows that the document
        // was finished, 0 that it was not.
        document->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, 2));
        m_picker->setCurrentPreset(document);
        settle();
        return document;
    }

    // Answers the question after a shot by calling the handler of the chosen row, without a
    // finger. The ASSERT leaves only this helper when no question is up, so the calling test goes
    // on with a failure noted. An action other than these three touches nothing. The closing wait
    // gives the dialog time to go.
    void choose(int action) {
        ASSERT_TRUE(m_picker->postScanDialog());
        auto table = m_picker->postScanDialog()->dialog();
        if (action == PostScanDialogProtocol::newDocument) table->newDocTouched();
        if (action == PostScanDialogProtocol::addPage) table->addPageTouched();
        if (action == PostScanDialogProtocol::viewDocument) table->viewDocTouched();
        settle(0.5);
    }

    // A missing document and a document without targets both give 0, so a check for 1 also proves
    // that the document is there.
    static size_t destinations(const std::shared_ptr<Document>& document) {
        auto targets = document ? document->getUploadTargets() : std::nullopt;
        return targets ? targets->size() : 0;
    }
};

// The orientations are set on the same picker in turn, so a turn left over from the one before
// would show too. The bar takes 80 points of one edge: upright that leaves 480 - 80 = 400 in
// height, sideways 320 - 80 = 240 in width. The frames are measured on the unturned screen, which
// is why the landscape areas are still taller than wide.
TEST_F(StillCameraPickerTest, RotationTurnsTheContainersAndFitsTheViewfinderBesideTheBar) {
    showCamera();
    ASSERT_EQ(m_picker->view()->frame(), Rect(0, 0, 320, 480));
    ASSERT_EQ(m_picker->gradientBar()->frame().height(), 80);
    constexpr double pi = std::numbers::pi;
    struct Case {
        InterfaceOrientation orientation;
        double turn;
        double subviewTurn;
        Rect area;
    };
    // The two turns of a row add up to nothing or to a full circle (3 * pi / 2 + pi / 2 = 2 * pi),
    // so what lies in the pivot view is turned back against it. In the areas starting at 80 the
    // strip left for the bar is at the top or on the left.
    const Case cases[] = {
        { InterfaceOrientation::Portrait, 0, 0, { 0, 0, 320, 400 } },
        { InterfaceOrientation::PortraitUpsideDown, pi, pi, { 0, 80, 320, 400 } },
        { InterfaceOrientation::LandscapeRight, 3 * pi / 2, pi / 2, { 0, 0, 240, 480 } },
        { InterfaceOrientation::LandscapeLeft, pi / 2, 3 * pi / 2, { 80, 0, 240, 480 } },
    };
    // Reads the turn of a matrix as 0 up to 2 * pi. atan2 gives -pi / 2 for three quarters of a
    // circle, which becomes 3 * pi / 2; the small margin keeps a rounding error just below 0 from
    // turning into a full circle.
    auto angle = [](const platform::AffineTransform& t) {
        double a = std::atan2(t.b, t.a);
        return a < -1e-9 ? a + 2 * pi : a;
    };
    for (const auto& c : cases) {
        m_picker->rotateStuff(c.orientation, 0);
        settle();
        const int which = static_cast<int>(c.orientation);
        EXPECT_NEAR(angle(m_picker->fixedView()->transform()), c.turn, 1e-9) << which;
        EXPECT_NEAR(angle(m_picker->pivotView()->transform()), c.turn, 1e-9) << which;
        EXPECT_NEAR(angle(m_picker->previewFrame()->transform()), c.turn, 1e-9) << which;
        for (const auto& subview : m_picker->pivotView()->subviews())
            EXPECT_NEAR(angle(subview->transform()), c.subviewTurn, 1e-9) << which;
        auto near = [](const Rect& a, const Rect& b) {
            return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 &&
                   std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
        };
        EXPECT_TRUE(near(m_picker->rotatingView()->frame(), c.area)) << which;
        EXPECT_TRUE(near(m_picker->previewFrame()->frame(), c.area)) << which;
        // The pivot view keeps covering the whole screen in all four orientations, unlike the two
        // views above, which make room for the bar.
        EXPECT_TRUE(near(m_picker->pivotView()->frame(), Rect(0, 0, 320, 480))) << which;
    }
}

TEST_F(StillCameraPickerTest, TheJobCountShowsQueuedJobsAndThePictureBeingSaved) {
    showCamera();
    m_picker->jobQueueStateChange();
    EXPECT_TRUE(m_picker->countLabel()->isHidden());
    EXPECT_FALSE(m_picker->activitySpinner()->isAnimating());
    // Jobs of both kinds go into one number, 2 + 1 = 3, and the spinner runs while there are any.
    m_neighbours->processorJobs = 2;
    m_neighbours->uploaderJobs = 1;
    m_picker->jobQueueStateChange();
    EXPECT_FALSE(m_picker->countLabel()->isHidden());
    EXPECT_EQ(m_picker->countLabel()->text(), "3");
    EXPECT_TRUE(m_picker->activitySpinner()->isAnimating());
    m_neighbours->processorJobs = 0;
    m_neighbours->uploaderJobs = 0;
    m_picker->jobQueueStateChange();
    EXPECT_TRUE(m_picker->countLabel()->isHidden());
    EXPECT_FALSE(m_picker->activitySpinner()->isAnimating());

    // A picture counts from its delivery until its original is saved.
    shootPage();
    EXPECT_EQ(linesContaining("Job state change: count is now 1 + 0 = 1"), 1);
    choose(PostScanDialogProtocol::newDocument);
    // The picture is added to the first number of the line: 2 waiting jobs and the one being saved
    // give 3.
    m_neighbours->processorJobs = 2;
    shootPage();
    EXPECT_EQ(linesContaining("Job state change: count is now 3 + 0 = 3"), 1);
}

TEST_F(StillCameraPickerTest, AFailedSaveOfTheOriginalIsReportedAndTakesThePageBack) {
    showCamera();
    auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    auto page = m_store->createNewPageForDocument(document);
    // The page has to be in the store before the failure is reported, or the checks at the end
    // would pass without anything being taken back.
    ASSERT_TRUE(page->commitSilent());
    auto file = page->originalCloudImage();
    m_picker->cloudFileSaveFailed(*file);
    settle();
    EXPECT_EQ(linesContaining("ERROR: the original of page " + page->pageUUID() + " could not be saved"), 1);
    EXPECT_EQ(linesContaining("Banner: Page could not be saved"), 1);
    EXPECT_FALSE(m_picker->imageBeingSaved());
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_FALSE(DocumentStore::pageForUUIDInAnyStore(page->pageUUID())) << "no page without its picture";
    EXPECT_TRUE(m_store->documentList().empty()) << "nor a document made for it alone";
}

TEST_F(StillCameraPickerTest, TheFlashSelectorFollowsTheDeviceAndSetsItsMode) {
    showDocumentCamera();
    auto flash = m_picker->flashButton();
    ASSERT_FALSE(flash->isHidden());
    ASSERT_TRUE(m_device->lockForConfiguration());
    m_device->setFlashMode(1);
    m_device->unlockForConfiguration();
    settle();
    EXPECT_EQ(flash->selectedItem(), 1);
    flash->setSelectedItem(0);
    m_picker->flashChange();
    EXPECT_EQ(m_device->flashMode(), 0);
}

TEST_F(StillCameraPickerTest, AddingTwoPagesThenANewDocumentMakesOneDocumentOfThreePages) {
    auto preset = showDocumentCamera();
    shootPage();
    const auto uuid = m_picker->lastDocumentUUID();
    ASSERT_TRUE(uuid);
    choose(PostScanDialogProtocol::addPage);
    ASSERT_TRUE(m_picker->pageCountLabel());
    // The label names the page that comes next, so it reads 2 while the document has one page.
    EXPECT_EQ(m_picker->pageCountLabel()->text(), "Page 2");
    shootPage();
    choose(PostScanDialogProtocol::addPage);
    EXPECT_EQ(m_picker->pageCountLabel()->text(), "Page 3");
    // Kept here because the picker lets go of the label at the end of the run, and the test still
    // has to see that it left the screen.
    auto label = m_picker->pageCountLabel();
    shootPage();
    EXPECT_EQ(m_picker->lastDocumentUUID(), uuid);
    choose(PostScanDialogProtocol::newDocument);
    EXPECT_FALSE(m_picker->pageCountLabel());
    EXPECT_EQ(label->superview(), nullptr) << "the label slid out";
    EXPECT_EQ(m_picker->multipageCount(), 0);
    EXPECT_FALSE(m_picker->lastDocumentUUID());
    ASSERT_EQ(m_store->documentList().size(), 1u);
    auto document = documentFor(uuid);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages().size(), 3u);
    EXPECT_EQ(destinations(document), 1u);
    EXPECT_EQ(linesContaining("POST_SCAN_ACTION_ADD_PAGE"), 2);
}

TEST_F(StillCameraPickerTest, OpenedFromAFourPageDocumentEveryPictureJoinsItWithoutAQuestion) {
    showDocumentCamera();
    auto document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
    for (int i = 0; i < 4; ++i) m_store->createNewPageForDocument(document);
    ASSERT_TRUE(document->commit());
    // Puts the picker in the state of a run begun from a stored document: the flag drops the
    // question, the count of 4 makes the label read Page 5, and the id tells where the pictures
    // go.
    m_picker->setOpenedFromMultipageDocument(true);
    m_picker->setMultipageCount(4);
    m_picker->setLastDocumentUUID(document->documentUUID());
    ASSERT_TRUE(m_picker->pageCountLabel());
    EXPECT_EQ(m_picker->pageCountLabel()->text(), "Page 5");
    // Without a question, the label is the sign that the shot went in: it names the page that comes next.
    for (const char* next : { "Page 6", "Page 7" }) {
        shootPage(false);
        EXPECT_FALSE(m_picker->postScanDialog());
        EXPECT_EQ(m_picker->pageCountLabel()->text(), next);
    }
    EXPECT_EQ(documentFor(document->documentUUID())->pages().size(), 6u);
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(StillCameraPickerTest, ViewDocumentAfterOnePictureShowsItsPageAndFinishesTheDocument) {
    showDocumentCamera();
    shootPage();
    // The id and the page are fetched now, because the choice makes the picker forget the
    // document.
    const auto uuid = m_picker->lastDocumentUUID();
    auto page = documentFor(uuid)->pages().front();
    choose(PostScanDialogProtocol::viewDocument);
    ASSERT_FALSE(m_neighbours->calls.empty());
    EXPECT_EQ(m_neighbours->calls.back(), "initWithPage " + page->pageUUID());
    EXPECT_EQ(m_navigation->viewControllers().size(), 2u);
    EXPECT_EQ(destinations(documentFor(uuid)), 1u);
    EXPECT_FALSE(m_picker->lastDocumentUUID());
}

TEST_F(StillCameraPickerTest, ATapOnTheOptionsButtonClosesTheQuestionOpensThePanelAndFinishesTheDocument) {
    showDocumentCamera();
    shootPage();
    const auto uuid = m_picker->lastDocumentUUID();
    auto dialogView = m_picker->postScanDialog()->view();
    // The tap goes to the button while the question is still open, so the question must not
    // swallow it.
    ASSERT_TRUE(m_finger->tap(*m_picker->optionsButton()));
    settle(0.5);
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_EQ(dialogView->superview(), nullptr);
    ASSERT_TRUE(m_picker->tvc());
    EXPECT_EQ(m_picker->optionsButton()->currentTitle(), "Done");
    EXPECT_EQ(destinations(documentFor(uuid)), 1u);
    EXPECT_FALSE(m_picker->lastDocumentUUID());
    // The second tap closes the panel and gives the title back.
    ASSERT_TRUE(m_finger->tap(*m_picker->optionsButton()));
    settle(0.5);
    EXPECT_FALSE(m_picker->tvc());
    EXPECT_EQ(m_picker->optionsButton()->currentTitle(), "Options");
}

TEST_F(StillCameraPickerTest, TheDocumentsButtonFinishesTheDocumentBeforeForgettingIt) {
    showDocumentCamera();
    shootPage();
    const auto uuid = m_picker->lastDocumentUUID();
    ASSERT_TRUE(m_finger->tap(*m_picker->documentsButton()));
    settle(0.5);
    // The order shows in the result: had the id been forgotten first, the document could no longer
    // be found to receive its destination and the count would be 0.
    EXPECT_EQ(destinations(documentFor(uuid)), 1u);
    EXPECT_EQ(m_neighbours->calls,
              (std::vector<std::string>{ "library init", "setPreset doc", "setCameraPicker",
                                         "setPresentDocumentUUID nil" }));
    EXPECT_EQ(m_navigation->viewControllers().size(), 2u);
}

TEST_F(StillCameraPickerTest, APictureWhoseDocumentIsGoneIsReportedAndTheDocumentForgotten) {
    showDocumentCamera();
    // A count of 1 and an id make the picker take a document for open. No document was made in
    // this test, so the id finds none.
    m_picker->setMultipageCount(1);
    m_picker->setLastDocumentUUID("00000000-0000-0000-0000-000000000000");
    shootPage(false);
    EXPECT_EQ(linesContaining("Banner: Page could not be saved"), 1);
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_FALSE(m_picker->lastDocumentUUID());
    EXPECT_EQ(m_picker->multipageCount(), 0);
    EXPECT_TRUE(m_store->documentList().empty());
}

TEST_F(StillCameraPickerTest, WithICloudChosenButNotReadyThePageGoesToTheDeviceWithABanner) {
    const std::string container = m_root + "/container";
    std::filesystem::create_directories(container);
    // The configuration names a container folder that exists, yet isCloudReady() stays false. The
    // ASSERTs below pin down exactly that state, cloud chosen and not ready, without which the
    // banner would prove nothing.
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "icloud_container", container } }),
                                  platform::Sandbox::configurationPath());
    showDocumentCamera();
    Settings::setSaveToCloud(true);
    ASSERT_TRUE(Settings::saveToCloud());
    ASSERT_FALSE(DocumentStore::isCloudReady());
    shootPage();
    EXPECT_EQ(linesContaining("Banner: iCloud not ready,\n document saved to device"), 1);
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(StillCameraPickerTest, FocusDecidesWhenThePictureIsTakenAndItIsTakenOnce) {
    // On this phone the video already runs in the Photo preset, which the ASSERT below confirms,
    // so no session switch adds a wait of its own.
    useDevice(platform::DeviceProfile::Idiom::Phone, 320, 480, "6.1");
    showDocumentCamera();
    auto manager = m_picker->captureManager();
    ASSERT_EQ(m_picker->videoModePreset(), "Photo");

    // Photo preset, focus settled: at once, no timer.
    queueStill();
    startPicture();
    EXPECT_TRUE(manager->isTakingPhoto() || !m_picker->shootButton()->isEnabled());
    EXPECT_FALSE(m_picker->shootTimer());
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    choose(PostScanDialogProtocol::newDocument);

    // Adjusting: the end of focusing takes it, the timer later takes nothing more.
    queueStill();
    m_device->setAdjustingFocus(true);
    startPicture();
    EXPECT_EQ(m_picker->shootAfterFocusCounter(), 1);
    m_picker->startTakePicture();  // a second request while preparing is dropped
    m_device->setAdjustingFocus(false);
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    settle(1.5);
    // One line for each of the two pictures so far: neither the dropped request nor the timer
    // added a third.
    EXPECT_EQ(linesContaining("Start take picture"), 2);
    EXPECT_EQ(m_store->documentList().size(), 2u);
    choose(PostScanDialogProtocol::newDocument);

    // Adjusting longer than a second: the timer takes it.
    queueStill();
    m_device->setAdjustingFocus(true);
    startPicture();
    settle(1.1);
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    // The end of focusing comes after the timer's picture and must not take another: the third
    // document stays the last.
    m_device->setAdjustingFocus(false);
    settle(0.5);
    EXPECT_EQ(m_store->documentList().size(), 3u);
}

TEST_F(StillCameraPickerTest, WithoutPhotoModeVideoTheSessionSwitchesAndWaitsForAFocusCycleOrTheTimer) {
    showDocumentCamera();
    auto manager = m_picker->captureManager();
    ASSERT_EQ(m_picker->videoModePreset(), "Medium");
    queueStill();
    startPicture();
    EXPECT_EQ(manager->captureSession()->sessionPreset(), "Photo");
    // Two changes are awaited: focusing starts, which takes the counter from 2 to 1, and then
    // ends, which takes the picture. In the Photo preset, with focusing already under way, only
    // the end is left to wait for and the counter starts at 1.
    EXPECT_EQ(m_picker->shootAfterFocusCounter(), 2);
    m_device->setAdjustingFocus(true);
    EXPECT_EQ(m_picker->shootAfterFocusCounter(), 1);
    m_device->setAdjustingFocus(false);
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    EXPECT_EQ(manager->captureSession()->sessionPreset(), "Medium");
    choose(PostScanDialogProtocol::newDocument);

    // No focus cycle: 1.5 s.
    queueStill();
    startPicture();
    // 1.4 s is just short of the 1.5 s limit and the 0.2 s after it goes past, so the wait is held
    // from both sides.
    settle(1.4);
    EXPECT_FALSE(m_picker->postScanDialog());
    settle(0.2);
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
}

TEST_F(StillCameraPickerTest, AMoveWhilePreparingTakesNoPictureAndStaysArmed) {
    showDocumentCamera();
    m_picker->cameraButtonTapped();
    ASSERT_TRUE(m_picker->isArmed());
    queueStill();
    startPicture();
    // A sideways push against a device at rest: by the smoothing seen in ShakeDetectorTest it
    // gives a jolt of 0.9 * 0.5 = 0.45, far above the steady limit of 0.03.
    ShakeDetector::sharedDetector().accelerometer({ 0.5, 0.39, 0.92 });
    // Two seconds outlast the longest wait of 1.5 s, so a timer left running would show as a
    // picture.
    settle(2);
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_TRUE(m_picker->isArmed());
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_FALSE(m_picker->captureManager()->noVideoProcessing());
    EXPECT_TRUE(m_store->documentList().empty());
}

TEST_F(StillCameraPickerTest, AFingerOnTheShutterAsTheArmedCameraShootsByItselfDoesNotArmItAgain) {
    showDocumentCamera();
    ASSERT_TRUE(m_finger->tap(*m_picker->shootButton()));
    ASSERT_TRUE(m_picker->isArmed());
    // The second tap comes down just as the camera begins the picture by itself and lifts while it is taken.
    m_window->touchesDown({ platform::TouchInjector::centreOf(*m_picker->shootButton()) }, 1,
                          platform::Clock::now());
    queueStill();
    startPicture();
    // The lift has to come after the shutter is disabled; earlier it would be a plain tap and this
    // case would not be met.
    ASSERT_TRUE(waitFor([&] { return !m_picker->shootButton()->isEnabled(); }));
    m_window->touchesUp(platform::Clock::now() + 0.05);
    ASSERT_TRUE(waitFor([&] { return m_picker->postScanDialog() != nullptr; }));
    settle(0.5);
    EXPECT_FALSE(m_picker->isArmed()) << "armed for another page by the finger lifted from the shutter";
    EXPECT_EQ(linesContaining("Start take picture"), 1);
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(StillCameraPickerTest, AFailedCaptureTurnsTheButtonsBackOn) {
    showDocumentCamera();
    // The failure takes the place of a still in the queue, so the shot runs its usual way up to
    // the capture.
    m_source->pushStill(platform::StillCapture::failure("lens cap"));
    startPicture();
    ASSERT_TRUE(waitFor([&] { return linesContaining("Failed to capture image: lens cap") == 1; }));
    settle();
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_TRUE(m_picker->documentsButton()->isEnabled());
    EXPECT_FALSE(m_picker->captureManager()->noVideoProcessing());
}

TEST_F(StillCameraPickerTest, AForcedPictureInTheAutomaticCategoryGoesAsMiscToTheManualCrop) {
    showCamera();
    m_picker->rotateStuff(InterfaceOrientation::PortraitUpsideDown, 0);
    ASSERT_TRUE(dynamic_cast<AutodetectPreset*>(m_picker->currentPreset().get()));
    // The first tap arms the camera; the second, with a still now queued, forces the picture
    // without waiting for a page to be found. The automatic category gives way to Misc at that
    // second tap, before the picture is taken.
    m_picker->cameraButtonTapped();
    queueStill(480, 640);
    m_picker->cameraButtonTapped();
    EXPECT_TRUE(dynamic_cast<MiscPreset*>(m_picker->currentPreset().get()));
    settle(0.4);
    EXPECT_EQ(linesContaining("Start take picture"), 0);
    ASSERT_TRUE(waitFor([&] { return ImageImport::instance()->chosenImage() != nullptr; }));
    settle(0.5);
    auto import = ImageImport::instance();
    ASSERT_EQ(m_picker->currentPreset()->crop(), 1);
    EXPECT_FALSE(import->multipageImport());
    EXPECT_FALSE(import->letImageImportUpload());
    EXPECT_EQ(import->dpi(), 0);
    EXPECT_EQ(import->documentUUID(), "");
    EXPECT_EQ(import->defPreset(), m_picker->currentPreset());
    EXPECT_EQ(import->homeController(), m_picker);
    // Upside down turns the portrait still by -90 degrees into landscape.
    EXPECT_EQ(import->chosenImage()->size().width, 640);
    EXPECT_EQ(import->chosenImage()->size().height, 480);
    // The picture now belongs to the crop screen, so the camera has none waiting to be saved,
    // though the question is already up behind it.
    EXPECT_FALSE(m_picker->imageBeingSaved());
    ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
    EXPECT_EQ(m_navigation->topViewController()->title(), "Manual Crop");
    ASSERT_TRUE(m_picker->postScanDialog());

    // Backing out of the crop screen withdraws the question.
    m_navigation->popViewController(false);
    settle();
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
}

TEST_F(StillCameraPickerTest, TheManualCropStillIsTurnedByTheInterfaceOrientation) {
    struct Case {
        InterfaceOrientation orientation;
        double width;
    };
    showCamera();
    auto misc = PresetBase::make<MiscPreset>();
    misc->setCrop(1);
    m_picker->setCurrentPreset(misc);
    // All three expect 480, the width of the queued still. A quarter turn would give 640, as
    // upside down does in the test before; a half turn keeps the width and would not show here.
    for (const Case c :
         { Case{ InterfaceOrientation::LandscapeLeft, 480 },
           Case{ InterfaceOrientation::LandscapeRight, 480 }, Case{ InterfaceOrientation::Portrait, 480 } }) {
        m_picker->rotateStuff(c.orientation, 0);
        // The import is shared and keeps its picture: without the reset, the wait below would be
        // over at once with the picture of the round before.
        ImageImport::instance()->resetForTesting();
        queueStill(480, 640);
        startPicture();
        ASSERT_TRUE(waitFor([&] { return ImageImport::instance()->chosenImage() != nullptr; }));
        settle(0.5);
        EXPECT_EQ(ImageImport::instance()->chosenImage()->size().width, c.width)
            << static_cast<int>(c.orientation);
        m_navigation->popToRootViewController(false);
        settle();
    }
}

TEST_F(StillCameraPickerTest, SwipesWrapRoundTheCategoriesAndDisarm) {
    showCamera();
    m_picker->cameraButtonTapped();
    // From the first category, index 0, a swipe to the right goes back past the start and lands on
    // the last one; the swipe to the left then leads over the end to 0.
    m_picker->modeSwipe(platform::SwipeGestureRecognizer::Right);
    settle(0.6);
    EXPECT_FALSE(m_picker->isArmed());
    auto& presets = PresetManager::instance();
    EXPECT_EQ(presets.indexOf(*m_picker->currentPreset()), presets.presetCount() - 1);
    EXPECT_EQ(m_picker->profileDots()->currentPage(), presets.presetCount() - 1);
    m_picker->modeSwipe(platform::SwipeGestureRecognizer::Left);
    settle(0.6);
    EXPECT_EQ(presets.indexOf(*m_picker->currentPreset()), 0);
    EXPECT_EQ(m_picker->profileLabel()->text(), m_picker->currentPreset()->title());
}

TEST_F(StillCameraPickerTest, ATapBesideTheCurrentDotMovesOneCategory) {
    showCamera();
    auto& presets = PresetManager::instance();
    auto dots = m_picker->profileDots();
    ASSERT_GT(presets.presetCount(), 2);
    dots->setCurrentPage(1);
    m_picker->pageChange();
    settle(0.6);
    // The finger taps in window coordinates, so the row of dots is converted to them first.
    Rect row = m_window->convertRectFrom(dots->bounds(), dots.get());
    struct Case {
        double dx;
        int expected;
    };
    // The distance of 60 is measured from the middle of the row and gives only the side: from 1,
    // right leads to 2, then left twice to 1 and 0.
    for (Case c : { Case{ 60, 2 }, Case{ -60, 1 }, Case{ -60, 0 } }) {
        m_finger->tap({ row.midX() + c.dx, row.midY() });
        settle(0.6);
        EXPECT_EQ(dots->currentPage(), c.expected) << c.dx;
        EXPECT_EQ(presets.indexOf(*m_picker->currentPreset()), c.expected) << c.dx;
    }
}

TEST_F(StillCameraPickerTest, DotsOnTheCurrentIndexReapplyTheCategoryWithoutAnimation) {
    showCamera();
    auto before = m_picker->currentPreset();
    m_picker->profileDots()->setCurrentPage(0);
    m_picker->pageChange();
    // A different object shows that the category was fetched and set again, though its index is
    // the same.
    EXPECT_NE(m_picker->currentPreset(), before);
    EXPECT_EQ(linesContaining("Animating preset change"), 0);
    m_picker->profileDots()->setCurrentPage(1);
    m_picker->pageChange();
    settle(0.6);
    EXPECT_EQ(linesContaining("Animating preset change to right"), 1);
}

TEST_F(StillCameraPickerTest, HoldingTheDeviceUprightInTheAutomaticCategorySwitchesToWhiteboardOnce) {
    showCamera();
    auto motion = m_picker->motionManager();
    ASSERT_TRUE(motion);
    motion->setReportsRest(false);
    motion->deliver({ 1.5, 0 });
    ASSERT_TRUE(
        waitFor([&] { return dynamic_cast<WhiteBoardPreset*>(m_picker->currentPreset().get()) != nullptr; }));
    settle(0.6);
    // Two more upright reports, then real time for anything still under way off the main thread
    // and another turn of the run loop. A second switch would show in the count below.
    for (int i = 0; i < 2; ++i) motion->deliver({ 1.5, 0 });
    settle(0.6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    settle(0.6);
    EXPECT_TRUE(dynamic_cast<WhiteBoardPreset*>(m_picker->currentPreset().get()));
    EXPECT_EQ(linesContaining("Animating preset change to left"), 1);
}

TEST_F(StillCameraPickerTest, SwitchingToTheAutomaticCategoryClosesTheOptionsPanel) {
    showDocumentCamera();
    settle(0.5);
    ASSERT_TRUE(m_picker->optionsButton()->isEnabled());
    m_picker->optionsButtonTapped(m_picker->optionsButton().get());
    settle(0.5);
    ASSERT_TRUE(m_picker->tvc());
    // The automatic category has its options button disabled, so a panel left open could not be
    // closed by that button.
    m_picker->setCurrentPreset(PresetManager::instance().defaultPreset(), false);
    settle(0.6);
    EXPECT_FALSE(m_picker->tvc());
    EXPECT_EQ(m_picker->optionsButton()->currentTitle(), "Options");
    EXPECT_FALSE(m_picker->optionsButton()->isEnabled());
}

TEST_F(StillCameraPickerTest, TheCategoryLabelShowsTheTitleAndTheDestinationsFolder) {
    showCamera();
    struct Case {
        std::vector<std::string> paths;
        int type;
        std::string text;
    };
    // Type 2 shows its first path. Type 3 holds an id first and the readable folder second, so
    // with the id alone the label keeps to the title instead of showing the id.
    const Case cases[] = {
        { { "/Scans" }, 2, "Document\n/Scans" },
        { { "folder-id", "My Drive/Scans" }, 3, "Document\nMy Drive/Scans" },
        { { "folder-id" }, 3, "Document" },
    };
    for (const auto& c : cases) {
        auto document = PresetBase::make<DocumentPreset>();
        document->setAutomaticTarget(UploadTarget::initWithName("Service", c.paths, c.type));
        m_picker->setCurrentPreset(document);
        settle();
        EXPECT_EQ(m_picker->profileLabel()->text(), c.text) << c.type;
        const double lines = c.text.find('\n') == std::string::npos ? 1 : 2;
        EXPECT_EQ(m_picker->profileLabel()->frame().height(), 20 * lines);
    }
}

TEST_F(StillCameraPickerTest, ACategoryThatAppliesNoSettingsKeepsTheViewfinders) {
    showCamera();
    auto preview = m_picker->previewFrame();
    preview->setWhiten(1);
    preview->setColor(true);
    auto document = PresetBase::make<DocumentPreset>();
    // Whiten 2 is set but must not arrive: with applySettings off the viewfinder stays at 1. The
    // applying category below passes on its 2 and its colour within the call, since nothing
    // settles in between.
    document->setApplySettings(false);
    document->setWhiten(2);
    m_picker->setCurrentPreset(document);
    EXPECT_EQ(preview->whiten(), 1);
    EXPECT_TRUE(preview->color());
    auto applying = PresetBase::make<DocumentPreset>();
    applying->setWhiten(2);
    applying->setColor(false);
    m_picker->setCurrentPreset(applying);
    EXPECT_EQ(preview->whiten(), 2);
    EXPECT_FALSE(preview->color());
}

TEST_F(StillCameraPickerTest, OnATabletTheDocumentsButtonReturnsToTheKeptLibrary) {
    useDevice(platform::DeviceProfile::Idiom::Tablet, 768, 1024);
    showCamera();
    // Records the calls instead of showing documents; a missing category is written as nil and a
    // missing id as none, so the expected list can tell them apart.
    struct Library : CameraLibraryScreen {
        std::shared_ptr<platform::ViewController> screen{ std::make_shared<platform::ViewController>() };
        std::vector<std::string> calls;
        std::shared_ptr<platform::ViewController> viewController() override { return screen; }
        void setCameraPicker(const std::weak_ptr<StillCameraPicker>&) override { calls.push_back("camera"); }
        void setPreset(const std::shared_ptr<PresetBase>& preset) override {
            calls.push_back(preset ? preset->counterName() : "nil");
        }
        void setPresentDocumentUUID(const std::optional<std::string>& uuid) override {
            calls.push_back(uuid.value_or("none"));
        }
    };
    auto library = std::make_shared<Library>();
    // The library's screen lies under the camera, so the button has to go back to this very screen
    // instead of pushing a new one.
    m_navigation->setViewControllers({ library->screen, m_picker }, false);
    settle();
    m_picker->setDocumentLibrary(library);
    m_picker->documentsButtonTapped();
    settle(0.5);
    EXPECT_EQ(library->calls, (std::vector<std::string>{ "nil", "camera", "none" }));
    EXPECT_EQ(m_navigation->topViewController(), library->screen);
    EXPECT_TRUE(m_neighbours->calls.empty()) << "no new library on a tablet";
}

TEST_F(StillCameraPickerTest, TheViewfinderUpdateCanBeStoppedAndNoFrameIsAnalysed) {
    showCamera();
    m_picker->setStopViewFinderUpdate(true);
    // No picture is needed, since a stopped viewfinder skips the frame; the log line proves that
    // the call came that far.
    m_picker->captureManagerGotImage(nullptr);
    EXPECT_EQ(linesContaining("Skipping viewfinder frame"), 1);
}

}  // namespace
}  // namespace folivan
