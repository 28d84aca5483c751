/*
 * Runs the camera screen from viewfinder frame to stored page. A frame passes from
 * captureManagerGotImage to analyseFrame, which smooths the corners, may change the category and
 * may ask for a picture; startTakePicture and takePicture then wait for focus and take it. The
 * still goes to the crop editor through manualBranch or, with a PictureState, to a thread running
 * finishedWithImage, and postScanStep follows. m_lastDocumentUUID and m_multipageCount together
 * say which document the next shot joins, and finalizeDocument clears both. Category, corners,
 * decision and document uuid each have a mutex because several threads use them.
 */
#include "capture/StillCameraPicker.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "capture/ImageImport.h"
#include "capture/ShakeDetector.h"
#include "capture/StillCameraPickerLayout.h"
#include "core/Device.h"
#include "core/JobQueueNotification.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "imaging/CornerFinderV2.h"
#include "imaging/EdgeRefinement.h"
#include "imaging/Rectangle3D.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Touch.h"
#include "storage/AutodetectPreset.h"
#include "storage/BusinessCardPreset.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PageTakeBack.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

using platform::Console;
using platform::DispatchQueue;
using platform::InterfaceOrientation;
using platform::localized;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kPi = std::numbers::pi;

bool onMainThread() { return platform::Thread::isMainThread(); }

// The import keeps "no document" as an empty uuid.
std::optional<std::string> uuidOrNothing(const std::string& uuid) {
    return uuid.empty() ? std::nullopt : std::optional<std::string>(uuid);
}

bool isTablet() {
    return platform::Application::shared().userInterfaceIdiom() == platform::DeviceProfile::Idiom::Tablet;
}

// A null preset gives false, as dynamic_cast of a null pointer is null.
bool isAutodetectPreset(const PresetBase* preset) { return dynamic_cast<const AutodetectPreset*>(preset); }

// message is the untranslated text: it is logged as it stands and serves as the key for the
// translation.
void showBanner(const std::string& message, double duration) {
    KES_LOG("Banner: %@", message);
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(duration);
    banner->setMessage(localized(message));
    banner->displayAnimated(true);
}

}  // namespace

std::shared_ptr<StillCameraPicker> StillCameraPicker::init(CameraNeighbours neighbours) {
    std::shared_ptr<StillCameraPicker> picker(new StillCameraPicker());
    picker->m_neighbours = std::move(neighbours);
    picker->setWantsFullScreenLayout(true);
    picker->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
    picker->m_shootAfterFocusCounter = 0;
    picker->m_supportsPhotoModeVideo = Device::supportsPhotoModeVideo();
    // Where the viewfinder can run in the photo preset, startTakePicture finds the session ready
    // and need not switch it, which saves the wait after a switch.
    picker->m_videoModePreset =
        picker->m_supportsPhotoModeVideo ? platform::kSessionPresetPhoto : platform::kSessionPresetMedium;
    // Set only once the shared pointer exists: off the main thread setCurrentPreset calls self(),
    // which needs an owner.
    picker->setCurrentPreset(PresetManager::instance().defaultPreset());
    picker->m_openedFromMultipageDocument = false;
    return picker;
}

// Cuts the sources that could still call in: the timer, the device observer, the capture delegate,
// motion updates and notifications. The delegate is cleared before stopCapture, so a frame
// delivered while the session stops finds no receiver. Nothing here may call self(), since the
// last owner is already gone.
StillCameraPicker::~StillCameraPicker() {
    if (m_shootTimer) m_shootTimer->invalidate();
    stopObservingDevice();
    if (m_captureManager) {
        m_captureManager->setDelegate({});
        m_captureManager->stopCapture();
    }
    if (m_motionManager) m_motionManager->stopDeviceMotionUpdates();
    if (m_tvc) m_tvc->dismiss(false);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<StillCameraPicker> StillCameraPicker::self() {
    return std::static_pointer_cast<StillCameraPicker>(shared_from_this());
}

void StillCameraPicker::loadView() {
    StillCameraPickerLayout::registerLayout();
    auto views = platform::InterfaceLayout::load(layoutName, this);
    setView(views.empty() ? std::make_shared<platform::View>() : views.front());
}

void StillCameraPicker::viewDidLoad() {
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    setTitle(localized("Camera"));
    const auto screen = platform::Screen::main();
    view()->setContentScaleFactor(screen ? screen->scale() : 1.0);

    // The view owns the recognizers and buttons, and the picker owns the view, so handlers that
    // held the picker strongly would keep all of them alive for ever. They hold it weakly and do
    // nothing once it has gone.
    std::weak_ptr<StillCameraPicker> weak = self();
    for (unsigned direction :
         { platform::SwipeGestureRecognizer::Left, platform::SwipeGestureRecognizer::Right }) {
        auto swipe = std::make_shared<platform::SwipeGestureRecognizer>(
            [weak, direction](platform::GestureRecognizer&) {
                if (auto picker = weak.lock()) picker->modeSwipe(direction);
            });
        swipe->setDirection(direction);
        view()->addGestureRecognizer(swipe);
    }

    m_captureManager = CaptureManager::captureManager();
    if (m_captureManager) {
        m_captureManager->setSessionPreset(m_videoModePreset);
        m_captureManager->setNoVideoProcessing(false);
    }
    rotateStuff(interfaceOrientation(), 0);
    m_previewFrame->createContext();
    m_profileIcon = std::make_shared<platform::ImageView>(Rect(5, 4, 32, 32));
    m_profileLabel->addSubview(m_profileIcon);
    m_pivotView->setUserInteractionEnabled(true);
    m_rotatingView->setUserInteractionEnabled(true);
    m_fixedView->setUserInteractionEnabled(true);
    m_previewFrame->setUserInteractionEnabled(false);
    m_shakeDetector = &ShakeDetector::sharedDetector();
    m_shootAfterFocusCounter = 0;
    m_holdStillCounter = 0;

    // The order is part of the contract: an item's index is the flash mode, so 0 is off, 1 is on
    // and 2 is auto, both in flashChange and when the device's mode is shown on the button. With
    // any image missing the button is hidden instead.
    std::vector<std::shared_ptr<const platform::Image>> flashImages{
        platform::BundleImage::named("flash-off.png"), platform::BundleImage::named("flash-on.png"),
        platform::BundleImage::named("flash-auto.png")
    };
    const bool imagesFound =
        std::all_of(flashImages.begin(), flashImages.end(), [](auto& image) { return image; });
    if (m_captureManager && m_captureManager->hasFlash() && imagesFound) {
        m_flashButton->setImages(flashImages);
        const double side = 0.75 * m_flashButton->frame().height();
        m_flashButton->setImageSize({ side, side });
        m_flashButton->addTarget(
            this,
            [weak](platform::Control&, const platform::Event*) {
                if (auto picker = weak.lock()) picker->flashChange();
            },
            platform::ValueChanged);
        // A change of the selected item and the folding or unfolding of the button arrive as two
        // different events: the first sets the flash mode, the second makes room by hiding the
        // options button.
        m_flashButton->addTarget(
            this,
            [weak](platform::Control&, const platform::Event*) {
                if (auto picker = weak.lock()) picker->flashExpand();
            },
            platform::EditingChanged);
        m_flashButton->setSelectedItem(m_captureManager->flashMode());
    } else {
        m_flashButton->setHidden(true);
    }
    m_optionsButton->setTitle(localized("Options"), platform::Normal);
    m_shootButton->setAccessibilityLabel("Take photo");
    m_shootButton->setIsAccessibilityElement(true);
    updatePresetUI();
}

void StillCameraPicker::viewWillAppear(bool animated) {
    platform::Application::shared().setStatusBarHidden(true);
    rotateStuff(interfaceOrientation(), 0);
    auto import = ImageImport::instance();
    KES_LOG("didShowManualCrop: %d wasSaved %d", m_didShowManualCrop, import->wasSaved());
    // The question may have been opened under the crop editor by manualBranch. If the editor saved
    // nothing, there is no page to ask about. m_didShowManualCrop is cleared only at the end of
    // this method because this test and the one below both need it.
    if (m_didShowManualCrop && !import->wasSaved() && m_postScanDialog) withdrawQuestion();
    if (m_croppingForDocument) {
        // Back from cropping a shot for the document: the camera goes on adding to it, and a page saved
        // there moves the label on to the next one.
        m_croppingForDocument = false;
        m_openedFromMultipageDocument = true;
        if (m_didShowManualCrop && import->wasSaved()) setMultipageCount(m_multipageCount + 1);
    }
    m_documentsButton->setImage(platform::BundleImage::named("pages_bg_down"), platform::Selected);
    if (auto navigation = navigationController()) {
        navigation->setDelegate({});
        navigation->setNavigationBarHidden(true, animated);
    }
    if (m_captureManager) {
        // viewWillDisappear takes away the delegate, the device observer, the notifications and
        // the idle-timer setting, so each appearance has to set them up again.
        m_captureManager->setDelegate(self());
        std::weak_ptr<CaptureManager> manager = m_captureManager;
        // Runs on a thread of its own so that the transition need not wait for the session to
        // start. The thread holds the manager weakly, so it does not prolong its life before it
        // runs.
        platform::Thread::make([manager] {
            if (auto running = manager.lock()) running->startCapture();
        })->start();
    }
    observeDevice();
    jobQueueStateChange();
    std::weak_ptr<StillCameraPicker> weak = self();
    platform::NotificationCenter::defaultCenter().addObserver(this, FolivanJobQueueStateChangedNotification,
                                                              nullptr, [weak](const platform::Notification&) {
                                                                  if (auto picker = weak.lock())
                                                                      picker->jobQueueStateChange();
                                                              });
    evernoteStateChange();
    platform::Application::shared().setIdleTimerDisabled(true);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true);
    ViewController::viewWillAppear(animated);
    m_stopViewFinderUpdate = false;
    m_didShowManualCrop = false;
}

void StillCameraPicker::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Stops a manager left from an earlier appearance before it is replaced, so that two of them
    // never feed deviceMotion at once.
    if (m_motionManager) m_motionManager->stopDeviceMotionUpdates();
    m_motionQueue = std::make_shared<platform::OperationQueue>("motion");
    m_motionManager = std::make_shared<platform::MotionManager>();
    m_motionManager->setDeviceMotionUpdateInterval(0.1);
    if (m_motionManager->isDeviceMotionAvailable()) {
        std::weak_ptr<StillCameraPicker> weak = self();
        // The samples arrive on the motion queue, not on the main thread. deviceMotion therefore
        // touches no view itself and leaves the label and buttons to setCurrentPreset, which posts
        // them to the main queue.
        m_motionManager->startDeviceMotionUpdates(m_motionQueue,
                                                  [weak](const platform::DeviceMotion& motion) {
                                                      if (auto picker = weak.lock())
                                                          picker->deviceMotion(motion);
                                                  });
    }
    if (Settings::isNewUser() && !m_firstTimeUseShown && !isTablet()) {
        m_nuserAlert = std::make_shared<platform::AlertView>(
            localized("Welcome to Folivan"), localized("Do you want to define the upload settings now?"),
            std::weak_ptr<platform::AlertViewDelegate>(self()), localized("Cancel"),
            std::vector<std::string>{ localized("OK") });
        m_nuserAlert->show();
        m_firstTimeUseShown = true;
    }
    // Puts the session back into viewfinder mode and clears m_preparingPicture, so a picture still
    // being prepared when the screen was left is called off.
    restartCapture();
    if (isAutodetect())
        hideOptionsButton();
    else
        showOptionsButton();
}

void StillCameraPicker::viewWillDisappear(bool animated) {
    if (m_captureManager) {
        m_captureManager->setDelegate({});
        m_captureManager->stopCapture();
    }
    stopObservingDevice();
    // Also happens when the crop editor covers the camera. manualBranch therefore copies the flag
    // to m_croppingForDocument beforehand, and viewWillAppear restores it from there.
    m_openedFromMultipageDocument = false;
    platform::Application::shared().setIdleTimerDisabled(false);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ViewController::viewWillDisappear(animated);
    KES_LOG("Camera will disappear");
}

void StillCameraPicker::viewDidDisappear(bool animated) {
    if (m_motionManager) m_motionManager->stopDeviceMotionUpdates();
    m_motionManager.reset();
    m_motionQueue.reset();
    KES_LOG("Camera did disappear");
    ViewController::viewDidDisappear(animated);
}

void StillCameraPicker::viewDidUnload() {
    m_captureManager.reset();
    // The detector is shared by the process and is stopped, not destroyed; viewDidLoad starts it
    // again through sharedDetector. The pointer is cleared so that analyseFrame and takePicture go
    // on without shake values.
    if (m_shakeDetector) m_shakeDetector->stop();
    m_shakeDetector = nullptr;
    m_pageCountLabel.reset();
    m_profileIcon.reset();
    m_tvc.reset();
    ViewController::viewDidUnload();
}

void StillCameraPicker::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    if (&alert == m_nuserAlert.get() && index == 1) showSettings();
}

void StillCameraPicker::observeDevice() {
    // Drops an earlier observer first, so there is at most one however often this is called.
    stopObservingDevice();
    if (!m_captureManager || !m_captureManager->videoInput()) return;
    m_observedDevice = m_captureManager->videoInput()->device();
    if (!m_observedDevice) return;
    std::weak_ptr<StillCameraPicker> weak = self();
    std::weak_ptr<platform::CaptureDevice> device = m_observedDevice;
    // The callback holds the picker and the device weakly, because the device itself stores it.
    // Only the button is touched on the main queue; focusChanged is called directly, as it works
    // on an atomic and posts what follows.
    m_flashObserver = m_observedDevice->addObserver([weak, device](const std::string& key) {
        auto picker = weak.lock();
        auto observed = device.lock();
        if (!picker || !observed) return;
        if (key == "flashMode") {
            const int mode = observed->flashMode();
            DispatchQueue::main().async([weak, mode] {
                auto again = weak.lock();
                // A mode that the user chose on the button comes back here from the device. The
                // comparison keeps it from being set on the button a second time.
                if (again && again->m_flashButton->selectedItem() != mode)
                    again->m_flashButton->setSelectedItem(mode);
            });
        } else if (key == "adjustingFocus") {
            picker->focusChanged(observed->isAdjustingFocus());
        }
    });
}

// -1 means that no observer is registered, so repeated calls, as from viewWillDisappear and then
// the destructor, do nothing further.
void StillCameraPicker::stopObservingDevice() {
    if (m_observedDevice && m_flashObserver >= 0) m_observedDevice->removeObserver(m_flashObserver);
    m_flashObserver = -1;
    m_observedDevice.reset();
}

// Rotation

void StillCameraPicker::willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) {
    ViewController::willRotateToInterfaceOrientation(to, duration);
    rotateStuff(to, duration);
}

void StillCameraPicker::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    // The screen has its turned size only now: the viewfinder's corner moved with it.
    placeFlashButton(m_rotatingView->frame());
    if (isAutodetect()) hideOptionsButton();
}

void StillCameraPicker::rotateStuff(InterfaceOrientation orientation, double duration) {
    m_orientation = orientation;
    const Rect frame = view()->frame();
    const double W = std::trunc(frame.width()), H = std::trunc(frame.height());
    const Rect bar = m_gradientBar->frame();
    // The bar may be stored lying or standing; its shorter side is its thickness either way.
    const double t = std::trunc(std::min(bar.width(), bar.height()));
    // The two angles add up to nothing or to a full turn in each case, for example 3 * kPi / 2 and
    // kPi / 2. The children of m_pivotView thus move around the screen with it but stay upright in
    // the view's own coordinates.
    double turn = 0, subviewTurn = 0;
    // The area is the view without the bar. For a 320 x 480 view and a bar 54 thick it is (0, 0,
    // 320, 426) in portrait, (0, 54, 320, 426) upside down, and (54, 0, 266, 480) for
    // LandscapeLeft.
    Rect area(0, 0, W, H - t);
    switch (orientation) {
        case InterfaceOrientation::PortraitUpsideDown:
            turn = kPi, subviewTurn = kPi, area = { 0, t, W, H - t };
            break;
        case InterfaceOrientation::LandscapeRight:
            turn = 3 * kPi / 2, subviewTurn = kPi / 2, area = { 0, 0, W - t, H };
            break;
        case InterfaceOrientation::LandscapeLeft:
            turn = kPi / 2, subviewTurn = 3 * kPi / 2, area = { t, 0, W - t, H };
            break;
        default:
            break;
    }
    auto rotation = [](double radians) {
        return radians == 0 ? platform::AffineTransform::identity()
                            : platform::AffineTransform::rotation(radians);
    };
    auto self = this->self();
    platform::Animation::animate(duration, [self, turn, subviewTurn, area, rotation] {
        self->m_fixedView->setTransform(rotation(turn));
        self->m_pivotView->setTransform(rotation(turn));
        for (const auto& subview : self->m_pivotView->subviews())
            subview->setTransform(rotation(subviewTurn));
        self->m_previewFrame->setTransform(rotation(turn));
        self->m_previewFrame->setFrame(area);
        self->m_rotatingView->setFrame(area);
        const Rect whole(0, 0, self->view()->frame().width(), self->view()->frame().height());
        self->m_pivotView->setFrame(whole);
        self->m_fixedView->setFrame(whole);
        self->placeFlashButton(area);
    });
}

// The flash button stands at the viewfinder's top left corner whichever way the screen is turned, clear of
// the page and job counts at its top right and of the bar.
void StillCameraPicker::placeFlashButton(const Rect& area) {
    constexpr double inset = 8;
    // The bounds give the button's own size, which a rotation does not change, while its frame
    // would have width and height exchanged after a quarter turn.
    const Rect folded = m_flashButton->bounds();
    // With an area at (0, 54) and a button of 60 x 40 the centre is (0 + 8 + 30, 54 + 8 + 20) =
    // (38, 82). It is given in the screen view's coordinates and must be converted, because the
    // pivot view may be turned.
    const Point corner{ area.x() + inset + folded.width() / 2, area.y() + inset + folded.height() / 2 };
    m_flashButton->setCentre(m_pivotView->convertPointFrom(corner, view().get()));
}

// Controls

void StillCameraPicker::showOptionsButton() {
    m_optionsButton->setEnabled(true);
    m_optionsButton->setAlpha(1.0);
}

// Works through the alpha and the enabled state and leaves the hidden flag alone: flashExpand uses
// that flag for its own purpose, and the two reasons for not showing the button must not undo each
// other.
void StillCameraPicker::hideOptionsButton() {
    m_optionsButton->setEnabled(false);
    m_optionsButton->setAlpha(0);
}

// The counterpart of disableUI, which takePicture calls just before the shot. A failed capture, a
// page that could not be saved and the step after a saved page all come through here to give the
// controls back.
void StillCameraPicker::enableUI() {
    KES_LOG("Enabling camera UI");
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             m_shootButton.get(), m_documentsButton.get(), m_optionsButton.get(), m_flashButton.get() })
        control->setEnabled(true);
}

void StillCameraPicker::disableUI() {
    KES_LOG("Disabling camera UI");
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             m_shootButton.get(), m_documentsButton.get(), m_optionsButton.get(), m_flashButton.get() })
        control->setEnabled(false);
}

// Main thread only, because resetCaptureMode asserts it.
void StillCameraPicker::restartCapture() {
    if (m_captureManager) m_captureManager->startCapture();
    resetCaptureMode();
}

void StillCameraPicker::jobQueueStateChange() {
    KES_LOG("job state change");
    const int processing = m_neighbours.processorJobCount ? m_neighbours.processorJobCount() : 0;
    // The picture on its way to the store counts as a job of its own, so the number does not drop
    // to 0 between the shot and its processing. With 2 pages processing, 1 upload and a picture
    // being saved the label reads 4. A count function that was not supplied counts as 0.
    const int a = processing + (m_imageBeingSaved ? 1 : 0);
    const int b = m_neighbours.uploaderJobCount ? m_neighbours.uploaderJobCount() : 0;
    const int total = a + b;
    KES_LOG("Job state change: count is now %d + %d = %d", a, b, total);
    if (!isViewLoaded()) return;
    if (!m_activitySpinner->isAnimating() && total > 0)
        m_activitySpinner->startAnimating();
    else if (m_activitySpinner->isAnimating() && total == 0)
        m_activitySpinner->stopAnimating();
    m_countLabel->setText(platform::format("%d", total));
    m_countLabel->setHidden(total == 0);
}

void StillCameraPicker::evernoteStateChange() {
    KES_LOG("Evernote state changed");
    updatePresetLabelAnimated(true);
}

void StillCameraPicker::optionsButtonTapped(platform::View* sender) {
    KES_LOG("options click");
    closeQuestionForControl();
    // An existing m_tvc means the panel is open, and a second tap closes it. This comes before the
    // check of the sender, so any caller can close the panel while only the options button can
    // open it.
    if (m_tvc) {
        m_tvc->dismissFade(true);
        m_tvc.reset();
        m_optionsButton->setTitle(localized("Options"), platform::Normal);
        return;
    }
    if (sender != m_optionsButton.get()) return;
    m_optionsButton->setTitle(localized("Done"), platform::Normal);
    m_tvc = std::make_shared<CaptureSettingsController>();
    m_tvc->setNoBackgroundImage(true);
    // The picker owns the panel, so the panel gets it back only as a weak pointer.
    m_tvc->setDelegate(std::weak_ptr<platform::ViewController>(shared_from_this()));
    m_tvc->setShouldUpdate(false);
    m_tvc->setPreview(m_previewFrame);
    m_tvc->setCurrentPresent(currentPreset());
    m_tvc->showInView(*this);
}

void StillCameraPicker::flashChange() {
    const int item = m_flashButton->selectedItem();
    // Anything outside the three modes, such as no selection, is ignored. The new mode returns
    // through the device observer, which finds the button already showing it.
    if (m_captureManager && item >= 0 && item <= 2) m_captureManager->setFlashMode(item);
}

void StillCameraPicker::flashExpand() {
    closeQuestionForControl();
    // In autodetect the options button is already out of sight through hideOptionsButton, so
    // folding the flash button must not bring it back.
    if (isAutodetect()) return;
    if (m_flashButton->isExpanded())
        m_optionsButton->setHidden(true, true);
    else
        m_optionsButton->setHidden(false, true);
}

void StillCameraPicker::documentsButtonTapped() {
    closeQuestionForControl();
    m_openedFromMultipageDocument = false;
    // On a tablet the library is already at the root of the navigation, so the existing one is
    // used and popped back to; elsewhere a new one is made and pushed. If there is no library the
    // document is still finished, but the camera stays.
    std::shared_ptr<CameraLibraryScreen> library =
        isTablet() ? m_documentLibrary.lock()
                   : (m_neighbours.makeDocumentLibrary ? m_neighbours.makeDocumentLibrary() : nullptr);
    if (library) {
        library->setPreset(isAutodetect() ? nullptr : currentPreset());
        library->setCameraPicker(self());
    }
    // Read before finalizeDocument, which clears both the uuid and the count. The document is
    // passed on only while pages are being added to it; after a single shot the library opens
    // without one.
    const auto uuid = lastDocumentUUID();
    if (uuid && m_multipageCount > 0) {
        if (library) library->setPresentDocumentUUID(uuid);
        KES_LOG("Assigning presentDocumentUUID to %@", *uuid);
    } else {
        if (library) library->setPresentDocumentUUID(std::nullopt);
        KES_LOG("Resetting presentDocumentUUID");
    }
    // Finished before it is forgotten, so the document still gets its category's destination.
    finalizeDocument();
    auto navigation = navigationController();
    if (!navigation) return;
    if (isTablet())
        navigation->popToRootViewController(true);
    else if (library)
        navigation->pushViewController(library->viewController(), true);
}

void StillCameraPicker::showSettings() {
    KES_LOG("open up settings view");
    if (!m_neighbours.makeSettings) return;
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
    navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    navigation->pushViewController(m_neighbours.makeSettings(), false);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

// Category

bool StillCameraPicker::isAutodetect() const {
    auto preset = currentPreset();
    return isAutodetectPreset(preset.get());
}

// Returns a shared pointer copied under the lock, so a caller keeps its category alive and
// unchanged in hand while another thread sets a new one. Code that needs one category for several
// steps should call this once and keep the result.
std::shared_ptr<PresetBase> StillCameraPicker::currentPreset() const {
    std::lock_guard lock(m_presetMutex);
    return m_currentPreset;
}

void StillCameraPicker::setCurrentPreset(const std::shared_ptr<PresetBase>& preset) {
    {
        // The lock ends with this block, before updatePresetUI, which takes the same mutex again
        // through currentPreset.
        std::lock_guard lock(m_presetMutex);
        if (preset == m_currentPreset) return;
        m_currentPreset = preset;
    }
    if (onMainThread()) {
        updatePresetUI();
        return;
    }
    std::weak_ptr<StillCameraPicker> weak = self();
    DispatchQueue::main().async([weak] {
        if (auto picker = weak.lock()) picker->updatePresetUI();
    });
}

// Changes the category with a slide of its label. The category itself changes at once on the
// calling thread, while the views follow on the main queue. Unlike the overload without a
// direction it does not compare first, so setting the same category again still runs the slide.
void StillCameraPicker::setCurrentPreset(const std::shared_ptr<PresetBase>& preset, bool toRight) {
    {
        std::lock_guard lock(m_presetMutex);
        m_currentPreset = preset;
    }
    std::weak_ptr<StillCameraPicker> weak = self();
    const bool automatic = isAutodetectPreset(preset.get());
    DispatchQueue::main().async([weak, toRight, automatic] {
        auto picker = weak.lock();
        if (!picker || !picker->isViewLoaded()) return;
        auto label = picker->m_profileLabel;
        platform::View* superview = label->superview();
        const Rect frame = label->frame();
        const double Wb = superview ? superview->bounds().width() : frame.width();
        const double Wf = superview ? superview->frame().width() : frame.width();
        // The two places out of sight. With a superview 320 wide, L starts at -320 and R at 320:
        // for toRight the label leaves to -320, jumps to 320 and comes back to 0, so the new name
        // enters from the right.
        const Rect L(-Wb, frame.y(), Wb, frame.height()), R(Wf, frame.y(), Wb, frame.height());
        KES_LOG("%@", toRight ? "Animating preset change to right" : "Animating preset change to left");
        platform::Animation::animate(
            0.25, [label, toRight, L, R] { label->setFrame(toRight ? L : R); },
            [weak, toRight, L, R](bool) {
                auto again = weak.lock();
                if (!again) return;
                auto label = again->m_profileLabel;
                platform::View* superview = label->superview();
                const double boundsHeight = superview ? superview->bounds().height() : 0;
                const double boundsWidth = superview ? superview->bounds().width() : 0;
                const Rect other = toRight ? R : L;
                // Puts the label 19 points above the superview's bottom edge: 426 high with a
                // label of 40 gives 426 - 40 - 19 = 367.
                const double y = boundsHeight - other.height() - 19;
                label->setFrame({ other.x(), y, other.width(), other.height() });
                // The text changes here, while the label is out of sight.
                again->updatePresetUI();
                // Worked out after updatePresetUI, because a name with more or fewer lines gives
                // the label another height and y, and the slide home must keep them.
                const Rect home(0, label->frame().y(), boundsWidth, label->frame().height());
                platform::Animation::animate(
                    0.25, [label, home] { label->setFrame(home); },
                    [label, home](bool) { label->setFrame(home); });
            });
        if (!automatic) {
            picker->showOptionsButton();
        } else {
            // Autodetect has no options to set, so an open panel is closed as well and the
            // button's title goes back from "Done", ready for the next category.
            picker->hideOptionsButton();
            if (picker->m_tvc) picker->m_tvc->dismiss(false);
            picker->m_tvc.reset();
            picker->m_optionsButton->setTitle(localized("Options"), platform::Normal);
        }
    });
}

void StillCameraPicker::updatePresetLabelAnimated(bool animated) {
    auto preset = currentPreset();
    if (!preset) {
        // A missing category is replaced by autodetect and stored, not just shown, so callers that
        // read currentPreset afterwards get an object. It happens even before the view is loaded.
        preset = PresetBase::make<AutodetectPreset>();
        std::lock_guard lock(m_presetMutex);
        m_currentPreset = preset;
    }
    if (!isViewLoaded()) return;
    std::vector<std::string> lines;
    if (!preset->title().empty()) lines.push_back(preset->title());
    std::shared_ptr<const platform::Image> icon;
    if (auto target = preset->automaticTarget()) {
        // A target of uploadType 3 shows its second path, other targets their first. The index is
        // checked, so a target with too few paths simply adds no line.
        const size_t index = target->uploadType() == 3 ? 1 : 0;
        if (index < target->paths().size()) lines.push_back(target->paths()[index]);
        if (auto icons = target->icons(); icons && !icons->empty())
            icon = platform::BundleImage::named(icons->front());
    }
    m_profileIcon->setImage(icon);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    const Rect frame = m_profileLabel->frame();
    platform::View* superview = m_profileLabel->superview();
    // Each line takes 20 points and the bottom edge stays where it was. A label at y = 380 with
    // height 40 that now has one line moves to 380 + 40 - 20 = 400.
    const double height = 20.0 * static_cast<double>(lines.size());
    const Rect moved(frame.x(), frame.y() + frame.height() - height,
                     superview ? superview->frame().width() : frame.width(), height);
    if (!animated) {
        m_profileLabel->setFrame(moved);
        m_profileLabel->setText(text);
        return;
    }
    auto label = m_profileLabel;
    // The frame moves first and the text changes when the move has ended.
    platform::Animation::animate(
        0.25, [label, moved] { label->setFrame(moved); }, [label, text](bool) { label->setText(text); });
}

// Brings the label, the dots, the options button, the viewfinder's settings and an open options
// panel in line with the current category. It is called on the main thread, either directly or
// through the posts in setCurrentPreset.
void StillCameraPicker::updatePresetUI() {
    auto preset = currentPreset();
    if (isViewLoaded()) {
        std::weak_ptr<StillCameraPicker> weak = self();
        DispatchQueue::main().async([weak] {
            auto picker = weak.lock();
            if (!picker) return;
            if (picker->isAutodetect() || picker->m_flashButton->isExpanded())
                picker->hideOptionsButton();
            else
                picker->showOptionsButton();
        });
        updatePresetLabelAnimated(false);
        // Read again because updatePresetLabelAnimated may just have replaced a missing category,
        // and the dots need one to look up.
        preset = currentPreset();
        m_profileDots->setNumberOfPages(PresetManager::instance().presetCount());
        m_profileDots->setCurrentPage(static_cast<int>(PresetManager::instance().indexOf(*preset)));
    }
    // Once a first category has passed through here, one whose applySettings is off leaves the
    // viewfinder's crop, colour, whitening and sharpening as the user last had them.
    if (preset && (preset->applySettings() || !m_firstPresetDone)) {
        if (m_previewFrame) {
            m_previewFrame->setCropEdges(preset->crop());
            m_previewFrame->setColor(preset->color());
            m_previewFrame->setWhiten(preset->whiten());
            m_previewFrame->setSharpen(preset->sharpen());
        }
        m_firstPresetDone = true;
    }
    if (m_tvc) {
        Console::write("stillPicker preset: " + (preset ? preset->description() : std::string("(null)")));
        m_tvc->setCurrentPresent(preset);
        // The rows show values of the category, so the open panel is rebuilt and not merely told
        // about the new one.
        m_tvc->buildTableContents();
    }
}

void StillCameraPicker::pageChange() {
    KES_LOG("Manual change");
    auto& presets = PresetManager::instance();
    auto chosen = presets.presetAt(m_profileDots->currentPage());
    auto current = currentPreset();
    if (!chosen || !current) return;
    // The slide follows the dots: going from index 1 to 3 runs with toRight true, from 3 to 1 with
    // false. Equal indices change the category without a slide.
    const auto a = presets.indexOf(*current), b = presets.indexOf(*chosen);
    if (a == b)
        setCurrentPreset(chosen);
    else
        setCurrentPreset(chosen, a < b);
    if (m_tvc) m_tvc->setCurrentPresent(currentPreset());
}

void StillCameraPicker::modeSwipe(unsigned direction) {
    // Disarms first, so that a picture request which analyseFrame has already posted finds the
    // camera disarmed and is dropped instead of being taken in the new category.
    setArmed(false);
    auto& presets = PresetManager::instance();
    auto current = currentPreset();
    if (direction == platform::SwipeGestureRecognizer::Left)
        setCurrentPreset(presets.nextPreset(*current), true);
    else
        setCurrentPreset(presets.prevPreset(*current), false);
    if (m_tvc) m_tvc->setCurrentPresent(currentPreset());
}

void StillCameraPicker::deviceMotion(const platform::DeviceMotion& motion) {
    if (!isAutodetect()) return;
    const float roll = static_cast<float>(motion.roll), pitch = static_cast<float>(motion.pitch);
    // The angles are in radians and 1.45 is about 83 degrees, so the device is held nearly
    // upright, as for something on a wall. Only autodetect gets this far, and the switch ends
    // autodetect, so later samples return at the top and the change is made once.
    if (roll < -1.45f || roll > 1.45f || pitch < -1.45f || pitch > 1.45f) {
        auto whiteboard = PresetManager::instance().whiteboardPreset();
        auto current = currentPreset();
        if (current && current->uuid() != whiteboard->uuid()) setCurrentPreset(whiteboard, false);
    }
}

// Frame analysis

void StillCameraPicker::setArmed(bool armed) {
    // The flag changes at once for all threads, so a frame or a posted request sees it without
    // waiting. The button and the label follow on the main thread, directly when already there.
    m_armed = armed;
    auto apply = [weak = std::weak_ptr<StillCameraPicker>(self()), armed] {
        auto picker = weak.lock();
        if (!picker || !picker->isViewLoaded()) return;
        picker->m_shootButton->setSelected(armed);
        picker->m_forceLabel->setHidden(!armed);
    };
    if (onMainThread())
        apply();
    else
        DispatchQueue::main().async(apply);
}

void StillCameraPicker::cameraButtonTapped() {
    closeQuestionForControl();
    // The first tap only arms the camera, after which a steady frame may take the picture by
    // itself; a second tap takes it without waiting for one.
    if (!m_armed) {
        setArmed(true);
        return;
    }
    if (!isAutodetect()) {
        startTakePicture();
        return;
    }
    // A picture needs a real category, so one taken by hand in autodetect goes under a fresh
    // MiscPreset. The 0.5 s leave time for the label's two slides of 0.25 s each.
    setCurrentPreset(PresetBase::make<MiscPreset>(), true);
    std::weak_ptr<StillCameraPicker> weak = self();
    DispatchQueue::main().after(0.5, [weak] {
        if (auto picker = weak.lock()) picker->startTakePicture();
    });
}

// Copies the corners together with the size of their frame under one lock. Read separately they
// could come from two frames, and cornerString would scale by the wrong size.
TrackedCorners StillCameraPicker::lastRect() const {
    std::lock_guard lock(m_lastRectMutex);
    return m_lastRect;
}

void StillCameraPicker::setLastRect(const TrackedCorners& tracked) {
    std::lock_guard lock(m_lastRectMutex);
    m_lastRect = tracked;
}

FrameDecision StillCameraPicker::lastFrameDecision() const {
    std::lock_guard lock(m_decisionMutex);
    return m_lastFrameDecision;
}

void StillCameraPicker::captureManagerGotImage(kes_image_struct* image) {
    if (m_stopViewFinderUpdate) {
        KES_LOG("Skipping viewfinder frame");
        return;
    }
    // The analysis comes before the drawing, so the outline it sets on the preview belongs to the
    // frame that is drawn next.
    analyseFrame(image);
    if (m_previewFrame->hasTextureCache() || m_previewFrame->program(0))
        m_previewFrame->updateWithSample(image);
}

FrameDecision StillCameraPicker::analyseFrame(kes_image_struct* image) {
    auto detector = CornerFinderV2::newWithImage(image);
    // Without a finder for this image the frame is skipped: the smoothed corners, the hold-still
    // counter and the last decision stay as they were.
    if (!detector) return {};
    auto corners = detector->computeCorners();
    const int Wf = image->width, Hf = image->height;
    bool stable = true;
    const bool tablet = isTablet();
    {
        std::lock_guard lock(m_lastRectMutex);
        const std::array<std::shared_ptr<Npoint>, 4> found{ corners->tlCorner(), corners->trCorner(),
                                                            corners->blCorner(), corners->brCorner() };
        for (size_t i = 0; i < 4; ++i) {
            // The smoothing goes on from the stored corners, which keep their fractions. The found
            // corners receive the same values cut to whole pixels, 120.7 becoming 120, so the page
            // geometry, the outline and the new edge measurement below all use the smoothed
            // corners and not the raw ones.
            m_lastRect.corners[i] = FrameAnalysis::smoothCorner(m_lastRect.corners[i], found[i]->x(),
                                                                found[i]->y(), tablet, stable);
            found[i]->setX(static_cast<int>(m_lastRect.corners[i].x));
            found[i]->setY(static_cast<int>(m_lastRect.corners[i].y));
        }
        m_lastRect.frame = { static_cast<double>(Wf), static_cast<double>(Hf) };
    }
    m_cornersAreStable = stable;

    Rectangle3D page;
    page.setCameraPropertiesFromSize({ static_cast<double>(Wf), static_cast<double>(Hf) });
    page.setTlCorner(corners->tlCorner());
    page.setTrCorner(corners->trCorner());
    page.setBlCorner(corners->blCorner());
    page.setBrCorner(corners->brCorner());
    page.compute3D();
    // Used until the shake detector has had a sample: a vector of about unit length, some 23
    // degrees off the third axis. Note the order when samples exist: averageY fills the first
    // component and averageX the second.
    Vector3D gravity{ 0.39f, 0, 0.92f };
    if (m_shakeDetector && m_shakeDetector->gotAcceleration()) {
        gravity = { static_cast<float>(m_shakeDetector->averageY()),
                    static_cast<float>(m_shakeDetector->averageX()),
                    static_cast<float>(m_shakeDetector->averageZ()) };
    }
    FrameMeasures measures;
    measures.aspect = page.aspect_ratio();
    measures.edgeAngle = page.edge_angle();
    measures.tilt = page.tilt_angle();
    measures.relativeTilt = static_cast<float>(page.computeTiltRelativeTo(gravity));
    measures.edges = { detector->topValue(), detector->leftValue(), detector->rightValue(),
                       detector->bottomValue() };
    measures.overLimits = detector->overLimits();

    // A snapshot, so the decision for this frame rests on one set of values even if the main
    // thread disarms the camera or changes the category meanwhile.
    FrameState state;
    state.acceleration = m_shakeDetector ? m_shakeDetector->acceleration() : 0;
    state.armed = m_armed;
    state.autodetect = isAutodetect();
    state.cornersAreStable = stable;
    state.supportsPhotoModeVideo = m_supportsPhotoModeVideo;
    state.holdStillCounter = m_holdStillCounter;

    std::weak_ptr<StillCameraPicker> weak = self();
    // The hooks capture this method's locals by reference, so they may run only inside the call of
    // decide below and must not be kept.
    FrameAnalysis::Hooks hooks;
    // Goes back to the default category and disarms, so after a strong shake the user starts
    // afresh and no picture follows by itself.
    hooks.shakeReset = [&] {
        KES_LOG("resetting detection: %f", state.acceleration);
        setCurrentPreset(PresetManager::instance().defaultPreset(), false);
        setArmed(false);
    };
    hooks.outline = [&](bool shown) {
        if (!shown) {
            m_previewFrame->setCorners(nullptr);
            return;
        }
        const platform::Size frame{ static_cast<double>(Wf), static_cast<double>(Hf) };
        // The visible area depends on the preview's bounds, which belong to the main thread; the
        // corners and debug points are set right here on the analysing thread.
        DispatchQueue::main().async([weak, frame] {
            if (auto picker = weak.lock()) picker->updateOverlay(frame);
        });
        m_previewFrame->setCorners(corners);
        std::vector<Point> points;
        if (auto found = detector->debugPoints())
            for (const auto& point : *found)
                points.push_back({ static_cast<double>(point.x()), static_cast<double>(point.y()) });
        m_previewFrame->setDebugPoints(std::move(points));
    };
    hooks.detect = [&] {
        auto current = currentPreset();
        auto answer = current->detectPresetFromAspectRatio(measures.aspect,
                                                           static_cast<int>(m_orientation.load()), false);
        // The answers are compared as pointers. The positions in the preset list only choose the
        // slide's direction: from index 0 to 4 it runs with toRight true. The hook then reports
        // whether the camera is still in autodetect after the possible change.
        if (answer && answer != current) {
            auto& presets = PresetManager::instance();
            const auto a = presets.indexOf(*current), b = presets.indexOf(*answer);
            if (a == b)
                setCurrentPreset(answer);
            else
                setCurrentPreset(answer, b > a);
        }
        return isAutodetect();
    };
    // The first edge values were measured before the corners were smoothed. This measures them
    // again at the smoothed corners, which have replaced the found ones in the same object.
    hooks.rescore = [&] {
        detector->evaluteEdges(*corners);
        return FrameAnalysis::Rescore{ { detector->topValue(), detector->leftValue(), detector->rightValue(),
                                         detector->bottomValue() },
                                       detector->overLimits() };
    };
    const FrameDecision decision = FrameAnalysis::decide(measures, state, hooks);
    if (decision.qualifies) KES_LOG("*********** SHOOT ***************");
    // Carried over to the next frame's state, so holding still is counted across frames;
    // resetCaptureMode sets it back to 0.
    m_holdStillCounter = decision.holdStillCounter;
    {
        std::lock_guard lock(m_decisionMutex);
        m_lastFrameDecision = decision;
    }
    if (decision.startPicture) {
        // A camera disarmed before the request reaches the main thread (a swipe, a shake, a picture taken
        // by hand meanwhile) takes no picture.
        DispatchQueue::main().async([weak] {
            if (auto picker = weak.lock(); picker && picker->m_armed) picker->startTakePicture();
        });
    }
    return decision;
}

void StillCameraPicker::updateOverlay(std::optional<platform::Size> frame) {
    const int W = frame ? static_cast<int>(frame->width) : 0;
    const int H = frame ? static_cast<int>(frame->height) : 0;
    if (m_previewFrame)
        m_previewFrame->setVisibleArea(FrameAnalysis::visibleArea(W, H, m_previewFrame->bounds().size));
}

// Taking the picture

void StillCameraPicker::setShootTimer(std::shared_ptr<platform::Timer> timer) {
    // A timer that is replaced is invalidated, so at most one can be waiting; passing null just
    // cancels it. The comparison keeps a timer that is set again from being stopped.
    if (m_shootTimer && m_shootTimer != timer) m_shootTimer->invalidate();
    m_shootTimer = std::move(timer);
}

// Prepares the session and then takes the picture by one of three ways: at once, after the focus
// has settled, or after a switch to the photo preset. m_shootAfterFocusCounter tells focusChanged
// what to wait for: 2 for the focus to start moving, 1 for it to stop, 0 for nothing. A timer ends
// either wait.
void StillCameraPicker::startTakePicture() {
    assert(onMainThread() && "[NSThread isMainThread]");
    // One picture at a time: requests while one is prepared or taken are dropped.
    if (m_preparingPicture || !m_captureManager || m_captureManager->isTakingPhoto()) return;
    m_preparingPicture = true;
    KES_LOG("Start take picture");
    m_captureManager->setNoVideoProcessing(true);
    // Starts the measurement afresh, so takePicture judges only the shaking since this request.
    if (m_shakeDetector) m_shakeDetector->setMaxAcceleration(0);
    std::weak_ptr<StillCameraPicker> weak = self();
    auto fire = [weak] {
        if (auto picker = weak.lock()) picker->takePicture();
    };
    if (m_captureManager->captureSession()->sessionPreset() == platform::kSessionPresetPhoto) {
        if (!m_captureManager->captureDevice()->isAdjustingFocus()) {
            takePicture();
            return;
        }
        // The focus is already moving, so only its end is awaited. If that is not reported within
        // 1 s, the picture is tried anyway.
        m_shootAfterFocusCounter = 1;
        setShootTimer(platform::RunLoop::main().schedule(1.0, false, fire));
        return;
    }
    m_captureManager->setSessionPreset(platform::kSessionPresetPhoto);
    // The focus is expected to start again after the switch, so both its start and its end are
    // awaited, with 1.5 s as the limit for the two together.
    m_shootAfterFocusCounter = 2;
    setShootTimer(platform::RunLoop::main().schedule(1.5, false, fire));
}

// Moves the wait on by one step, 2 to 1 when the focus starts and 1 to 0 when it ends. The
// exchanges are atomic because the device may report on another thread while the timer sets the
// counter to 0; an end that finds 0 takes no picture. An end reported while the counter is still 2
// is ignored, as it belongs to an earlier movement.
void StillCameraPicker::focusChanged(bool adjusting) {
    if (adjusting) {
        int expected = 2;
        m_shootAfterFocusCounter.compare_exchange_strong(expected, 1);
        return;
    }
    int expected = 1;
    if (!m_shootAfterFocusCounter.compare_exchange_strong(expected, 0)) return;
    std::weak_ptr<StillCameraPicker> weak = self();
    DispatchQueue::main().async([weak] {
        if (auto picker = weak.lock()) picker->takePicture();
    });
}

void StillCameraPicker::takePicture() {
    assert(onMainThread() && "[NSThread isMainThread]");
    // Whoever arrives first, timer or focus, cancels the other: the timer here and the focus wait
    // with the 0 on the next line.
    setShootTimer(nullptr);
    m_shootAfterFocusCounter = 0;
    // resetCaptureMode may have called the picture off while a timer or a posted call was still
    // under way; such a late call ends here.
    if (!m_preparingPicture) return;
    // Shaken during the wait, so the picture would be blurred. The camera goes back to the
    // viewfinder but stays armed, so the next steady frame can ask again. The controls have not
    // been turned off yet and need no enabling.
    if (m_shakeDetector && m_shakeDetector->maxAcceleration() > FrameAnalysis::steadyAcceleration) {
        resetCaptureMode();
        return;
    }
    // The controls go off before the shot, so no tap can change the document or open another
    // screen until the picture's outcome is known.
    disableUI();
    m_captureManager->takePhoto();
    setArmed(false);
}

void StillCameraPicker::resetCaptureMode() {
    assert(onMainThread() && "[NSThread isMainThread]");
    if (m_captureManager) {
        m_captureManager->setSessionPreset(m_videoModePreset);
        m_captureManager->setNoVideoProcessing(false);
    }
    m_holdStillCounter = 0;
    updateOverlay(std::nullopt);
    // Reset last, when the session is back in viewfinder mode, since this flag is what lets
    // startTakePicture begin a new picture.
    m_preparingPicture = false;
}

void StillCameraPicker::captureManagerFailedToTakePhoto(const std::string& error) {
    Console::write("Failed to capture image: " + error);
    std::weak_ptr<StillCameraPicker> weak = self();
    DispatchQueue::main().async([weak] {
        if (auto picker = weak.lock()) {
            picker->enableUI();
            picker->resetCaptureMode();
        }
    });
}

void StillCameraPicker::captureManagerTookPhotoWithMetadata(const PhotoMetadata& metadata) {
    if (metadata.empty()) {
        Console::write("got no image from capture manager");
        restartCapture();
        return;
    }
    // Set before the job count is refreshed, so the picture shows up in it at once. Each branch
    // that follows clears the flag again when its part of the saving is over.
    m_imageBeingSaved = true;
    // The first entry is the still and an optional second one its metadata. std::get throws if an
    // entry holds another type.
    auto still = std::get<std::shared_ptr<platform::Image>>(metadata[0]);
    jobQueueStateChange();
    std::optional<platform::Value> exif;
    if (metadata.size() > 1) exif = std::get<platform::Value>(metadata[1]);
    auto preset = currentPreset();
    Settings::incrementStatsCounter(platform::format("shoot_%@", preset->counterName()));
    Settings::incrementScanCount();
    Console::write(platform::format("--- crop edges values: %d", m_previewFrame->cropEdges()));
    if (preset->crop() == 1) {
        manualBranch(still, exif);
    } else {
        m_didShowManualCrop = false;
        // The whole state is copied now, on this thread. A swipe, a turn of the device or a new
        // frame during the saving then cannot change what this page gets.
        PictureState state;
        state.preset = preset;
        state.cropEdges = m_previewFrame->cropEdges();
        state.color = m_previewFrame->color();
        state.whiten = m_previewFrame->whiten();
        state.sharpen = m_previewFrame->sharpen();
        state.orientation = m_orientation;
        state.tracked = lastRect();
        state.lastDocumentUUID = lastDocumentUUID();
        state.multipageCount = m_multipageCount;
        auto picker = self();
        // The thread holds the picker strongly, so the picker lives until the page has been
        // handled even if the screen is closed.
        platform::Thread::make([picker, still, state] { picker->finishedWithImage(still, state); })->start();
    }
    // The viewfinder runs again without waiting for the save, though in this branch the controls
    // stay off until postScanStep or pageNotSaved.
    restartCapture();
}

void StillCameraPicker::manualBranch(const std::shared_ptr<platform::Image>& still,
                                     const std::optional<platform::Value>& metadata) {
    auto import = ImageImport::instance();
    // Pages are being added but no document is known yet, as the first page may have been made by
    // the import; its last uuid is then the document to go on with.
    if (!lastDocumentUUID() && m_multipageCount != 0)
        setLastDocumentUUID(uuidOrNothing(import->getLastUUID()));
    const auto remembered = lastDocumentUUID();
    // The crop editor comes over the camera, which then no longer counts as opened from the document.
    m_croppingForDocument = m_openedFromMultipageDocument;
    std::shared_ptr<platform::Image> turned = still;
    switch (m_orientation.load()) {
        case InterfaceOrientation::LandscapeLeft:
            turned = CloudImageFile::rotateUIImage(still, 180);
            break;
        case InterfaceOrientation::LandscapeRight:
            turned = CloudImageFile::rotateUIImage(still, 360);
            break;
        case InterfaceOrientation::PortraitUpsideDown:
            turned = CloudImageFile::rotateUIImage(still, -90);
            break;
        default:
            break;
    }
    // The crop editor does the saving from here on, so the picture no longer counts as one of the
    // camera's own jobs.
    m_imageBeingSaved = false;
    jobQueueStateChange();
    m_didShowManualCrop = true;
    import->setMultipageImport(m_multipageCount > 0);
    import->setLetImageImportUpload(false);
    import->setDpi(0);
    import->setDocumentUUID(remembered.value_or(""));
    import->setDefPreset(currentPreset());
    import->push(navigationController(), turned, metadata.value_or(platform::Value()));
    import->setHomeController(shared_from_this());
    std::weak_ptr<StillCameraPicker> weak = self();
    // Runs after the editor has been pushed. For a document that is being added to, the controls
    // just come back. Otherwise the question is opened beneath the editor, so it is ready when the
    // user returns; if nothing was saved, viewWillAppear or manualCropNotSaved takes it away.
    DispatchQueue::main().async([weak] {
        auto picker = weak.lock();
        if (!picker) return;
        if (picker->m_croppingForDocument) {
            picker->enableUI();
            return;
        }
        picker->postScanStep(false);
        if (picker->m_postScanDialog) {
            Console::write(" -- manual cropping lastuuid " + picker->lastDocumentUUID().value_or("(null)"));
        }
    });
    Console::write(" -- manual cropping lastuuid " + remembered.value_or("(null)"));
    // The camera keeps the document it had before the editor. The uuid of a document that the
    // editor makes is fetched from the import later, when the question is answered or closed.
    setLastDocumentUUID(remembered);
}

// Unlike tapped, this does not finish the document or give it a destination, because no page came
// of the shot. The dialog goes without animation, since the screen is only just coming back.
void StillCameraPicker::withdrawQuestion() {
    KES_LOG("Dismissing post scan dialog, image was not saved");
    if (m_postScanDialog) m_postScanDialog->dismiss(false);
    m_postScanDialog.reset();
    enableUI();
}

void StillCameraPicker::manualCropNotSaved() {
    // The import may report this before or after viewWillAppear has withdrawn the question;
    // whichever comes second finds no dialog and does nothing.
    if (m_postScanDialog) withdrawQuestion();
}

void StillCameraPicker::finishedWithImage(std::shared_ptr<platform::Image> still, PictureState state) {
    // The corners were found on the viewfinder's frame, smoothed over frames and cut to its whole
    // pixels: up to two of its pixels off the page's edge on the still.
    const auto corners = state.cornerString(still->size(), [&still](const auto& onStill, double reach) {
        // reach is the still's pixels per frame pixel: a frame side of 480 on a still side of 1200
        // gives 2.5, so the corners may move by up to 5 pixels.
        return EdgeRefinement::refinedCorners(*still, onStill, 2 * reach);
    });
    const PhysicalSize size = state.pageSize();
    KES_LOG("--- saving size %.1f x %.1f", size.width, size.height);
    std::weak_ptr<StillCameraPicker> weak = self();
    // The library is checked and opened in the background at launch: a picture taken before it is ready
    // waits for it instead of being refused.
    DocumentStore::waitForLocalReadiness();
    std::shared_ptr<DocumentStore> store;
    bool documentGone = false;
    // A known document decides the store, so its pages stay together. If it can no longer be
    // found, store stays null, no page is made and pageNotSaved makes the camera forget the
    // document.
    if (state.lastDocumentUUID) {
        auto document = DocumentStore::documentForUUIDInAnyStore(*state.lastDocumentUUID);
        if (document) store = document->store();
        documentGone = !document;
    } else {
        if (Settings::saveToCloud() && !DocumentStore::isCloudReady()) {
            DispatchQueue::main().async(
                [] { showBanner("iCloud not ready,\n document saved to device", 3.0); });
        }
        store = DocumentStore::storeForNewDocuments();
    }
    Console::write("--- last uuid: " + state.lastDocumentUUID.value_or("(null)"));
    std::shared_ptr<Page> page;
    // Only a count above 0 means that the user is adding pages; with a count of 0 the shot gets a
    // page of its own even if a uuid is still remembered. The orphan page below also catches the
    // case where the document gives no new page.
    if (store && state.multipageCount != 0 && state.lastDocumentUUID)
        page = store->createNewPageForDocumentUUID(*state.lastDocumentUUID);
    if (store && !page) page = store->createNewOrphanPageForCategory(state.preset->uuid());
    std::shared_ptr<Document> document = page ? page->document() : nullptr;
    if (!page || !document) {
        KES_LOG("No page for the picture: the store is not ready or the document is gone");
        DispatchQueue::main().async([weak, documentGone] {
            if (auto picker = weak.lock()) picker->pageNotSaved(documentGone);
        });
        return;
    }
    // Set before the files are written, so that the choices offered after the save already refer
    // to this document.
    setLastDocumentUUID(document->documentUUID());

    page->setSelectedOcrLanguage({});
    page->startAsNewPicture(corners.value_or(""));
    document->setStateIsReady(false);
    page->setSelectedColorMode(state.color);
    page->setSelectedCropMode(state.cropEdges != 0);
    page->setSelectedSharpenMode(state.sharpen);
    page->setSelectedWhitenMode(static_cast<std::int16_t>(state.whiten));
    page->setSelectedSizeDPI(150.0);
    page->setSelectedSizeName(state.preset->uuid());
    page->setSelectedSizeWidth(size.width);
    page->setSelectedSizeHeight(size.height);
    page->recordOriginalImage(still);

    // The page is in the store before its files are written: the save reports on another thread, where it
    // looks the page up, and a page that cannot be stored leaves no files that the library does not list.
    if (!page->commitSilent()) {
        KES_LOG("The new page could not be saved");
        DispatchQueue::main().async([weak, documentUUID = document->documentUUID()] {
            // Only a look at the stores tells whether the document still exists. One that had
            // earlier pages stays, and the user can go on adding to it.
            if (auto picker = weak.lock())
                picker->pageNotSaved(!DocumentStore::documentForUUIDInAnyStore(documentUUID));
        });
        return;
    }
    // The question comes once the original is on disk (originalSaveEnded): a picture that left no page
    // offers no choices.
    page->saveOriginalImage(still, self());
}

// Ends a picture that left no page. If the document is still there, its uuid and count stay, so
// the next shot goes to the same page number; if it is gone, both are cleared and the next shot
// starts a new document. Main thread only, as setMultipageCount asserts it.
void StillCameraPicker::pageNotSaved(bool documentGone, const std::string& reason) {
    m_imageBeingSaved = false;
    jobQueueStateChange();
    showBanner(ImageImport::notSavedMessage(reason), 3.0);
    if (documentGone) {
        setLastDocumentUUID(std::nullopt);
        setMultipageCount(0);
    }
    enableUI();
}

void StillCameraPicker::cloudFileSaveSuccess(CloudImageFile& file) { originalSaveEnded(file, true); }

void StillCameraPicker::cloudFileSaveFailed(CloudImageFile& file) { originalSaveEnded(file, false); }

void StillCameraPicker::originalSaveEnded(CloudImageFile& file, bool saved) {
    const std::string pageUUID = file.pageUUID();
    auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
    std::weak_ptr<StillCameraPicker> weak = self();
    if (saved) {
        m_imageBeingSaved = false;
        // The page may have been deleted while its file was being written. Then there is nothing
        // to mark, but the camera still has to go on to the next step.
        if (page) {
            page->setStateIsOriginalSaved(true);
            page->commit();
        }
        DispatchQueue::main().async([weak] {
            if (auto picker = weak.lock()) {
                picker->jobQueueStateChange();
                picker->postScanStep(true);
            }
        });
        return;
    }
    const std::string reason = file.saveError();
    KES_LOG("ERROR: the original of page %@ could not be saved: %@", pageUUID, reason);
    auto document = page ? page->document() : nullptr;
    // Read now, because once the page has been taken back the way from it to its document is gone.
    // It stays empty if the page could not be found, which then does not count as a lost document.
    const std::string documentUUID = document ? document->documentUUID() : std::string();
    DispatchQueue::main().async([weak, pageUUID, documentUUID, reason] {
        // The page is removed first and the document looked up afterwards, so the answer reflects
        // whatever the removal did to the document.
        PageTakeBack::takeBack(pageUUID);
        const bool documentGone =
            !documentUUID.empty() && !DocumentStore::documentForUUIDInAnyStore(documentUUID);
        if (auto picker = weak.lock()) picker->pageNotSaved(documentGone, reason);
    });
}

// After the shot

void StillCameraPicker::postScanStep(bool pageAdded) {
    if (m_openedFromMultipageDocument) {
        // No question: the label's next page number is the sign that the shot went into the document.
        if (pageAdded) setMultipageCount(m_multipageCount + 1);
        enableUI();
        return;
    }
    // The controls act on a tap while the question is open (the tap also closes it), so they are on.
    enableUI();
    m_postScanDialog = PostScanDialog::init();
    m_postScanDialog->setDelegate(self());
    m_postScanDialog->showFromBottom(*this);
    // A recognizer left from an earlier question is taken off, so one tap is not handled twice.
    if (m_postScanTapper) view()->removeGestureRecognizer(m_postScanTapper.get());
    std::weak_ptr<StillCameraPicker> weak = self();
    m_postScanTapper = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto picker = weak.lock()) picker->tapped();
    });
    m_postScanTapper->setDelegate(std::weak_ptr<platform::GestureRecognizerDelegate>(self()));
    // Lets the touch also reach the control under the finger, so one tap both closes the question
    // and works the button.
    m_postScanTapper->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(m_postScanTapper);
}

bool StillCameraPicker::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                            const platform::Touch& touch) {
    // Only the question's own recognizer is filtered. Touches on the dialog's rows are refused
    // further down, so that a choice is not taken for a tap beside the dialog.
    if (&recognizer != m_postScanTapper.get()) return true;
    const platform::View* touched = touch.view();
    if (!touched) return false;
    if (m_tvc && m_tvc->isViewLoaded() && touched->isDescendantOf(m_tvc->table().get())) return true;
    for (const platform::View* allowed : std::initializer_list<const platform::View*>{
             m_previewFrame.get(), m_optionsButton.get(), m_flashButton.get(), m_shootButton.get(),
             m_documentsButton.get(), m_forceLabel.get(), m_rotatingView.get(), m_fixedView.get(),
             m_pivotView.get(), m_gradientBar.get() })
        if (touched == allowed || (allowed != m_rotatingView.get() && allowed != m_fixedView.get() &&
                                   allowed != m_pivotView.get() && touched->isDescendantOf(allowed)))
            return true;
    return false;
}

// A tap on a control can reach the control and the recognizer in either order. The first one
// closes the question, and the second finds m_postScanDialog already null.
void StillCameraPicker::closeQuestionForControl() {
    if (m_postScanDialog) tapped();
}

void StillCameraPicker::tapped() {
    enableUI();
    // Remembered before the dialog is dropped below, since the last step depends on it.
    const bool questionOpen = m_postScanDialog != nullptr;
    if (m_postScanDialog) m_postScanDialog->dismiss(true);
    m_postScanDialog.reset();
    if (m_postScanTapper) view()->removeGestureRecognizer(m_postScanTapper.get());
    m_postScanTapper.reset();
    // A question closed without a choice finishes the picture's document as "New document" would.
    if (questionOpen && m_multipageCount == 0) {
        // With manual cropping the page was made by the import, so the camera has to ask it for
        // the document before finishing it. With a count above 0 the document is left open for
        // more pages.
        if (m_previewFrame->cropEdges() == 1)
            setLastDocumentUUID(uuidOrNothing(ImageImport::instance()->documentUUID()));
        finalizeDocument();
    }
}

void StillCameraPicker::postScanActionSelected(int action, bool) {
    assert(onMainThread() && "[NSThread isMainThread]");
    enableUI();
    // The dialog starts its own dismissal before it reports, and its animation keeps it alive, so
    // dropping the pointer is enough here.
    m_postScanDialog.reset();
    if (m_previewFrame->cropEdges() == 1) {
        KES_LOG("Came in from manual cropping");
        setLastDocumentUUID(uuidOrNothing(ImageImport::instance()->documentUUID()));
    }
    switch (action) {
        case PostScanDialogProtocol::newDocument:
            KES_LOG("POST_SCAN_ACTION_NEW_DOCUMENT");
            finalizeDocument();
            break;
        case PostScanDialogProtocol::addPage:
            KES_LOG("POST_SCAN_ACTION_ADD_PAGE");
            // The first "Add Page" raises the count from 0 to 1, which shows "Page 2" and makes
            // finishedWithImage put the next shot into the same document.
            setMultipageCount(m_multipageCount + 1);
            break;
        case PostScanDialogProtocol::viewDocument:
            KES_LOG("POST_SCAN_ACTION_VIEW_DOCUMENT");
            this->viewDocument();
            break;
        default:
            break;
    }
}

// A document with several pages is shown through the library, a single page directly in the page
// viewer. Either way the document is finished afterwards, and the next shot starts a new one.
void StillCameraPicker::viewDocument() {
    if (m_multipageCount >= 1) {
        documentsButtonTapped();
        // documentsButtonTapped has already finished the document and cleared its uuid, so this
        // call only resets empty values.
        finalizeDocument();
        return;
    }
    const auto uuid = lastDocumentUUID();
    Console::write("--- open document: " + uuid.value_or("(null)"));
    // Without a uuid or a stored document there is nothing to open, and the camera stays as it is.
    auto document = uuid ? DocumentStore::documentForUUIDInAnyStore(*uuid) : nullptr;
    if (!document) {
        Console::write("Document " + uuid.value_or("(null)") + " not found.");
        return;
    }
    KES_LOG("Direct display for page");
    const auto pages = document->pages();
    auto page = pages.empty() ? nullptr : DocumentStore::pageForUUIDInAnyStore(pages.front()->pageUUID());
    auto navigation = navigationController();
    if (page && navigation && m_neighbours.makePageFlipBook) {
        if (auto viewer = m_neighbours.makePageFlipBook(page)) {
            navigation->setNavigationBarHidden(false, true);
            navigation->pushViewController(viewer, true);
        }
    }
    // Comes after the viewer is pushed, but also runs when no viewer could be made, so the
    // document still gets its destination.
    finalizeDocument();
}

// Gives the document the current category's destination and then forgets it. Call it before the
// category changes, or the document goes where the new one sends it. With no document, no category
// or no automatic target nothing is uploaded, but the uuid and the count are still cleared.
void StillCameraPicker::finalizeDocument() {
    assert(onMainThread() && "[NSThread isMainThread]");
    const auto uuid = lastDocumentUUID();
    KES_LOG("Saving upload target for doc %@", uuid.value_or("(null)"));
    auto preset = currentPreset();
    if (uuid && preset) {
        auto document = DocumentStore::documentForUUIDInAnyStore(*uuid);
        auto target = preset->automaticTarget();
        if (document && target) {
            document->uploadTo(target);
            document->commit();
        }
    }
    setLastDocumentUUID(std::nullopt);
    setMultipageCount(0);
}

// The count is how many times the user has gone on to another page, so the label shows the page to
// be taken next: 1 reads "Page 2". The label is made at the first count other than 0 and takes its
// colours from the category label. At 0 it slides out, and its own animation holds it until it is
// gone. Before the view is loaded only the number is kept.
void StillCameraPicker::setMultipageCount(int count) {
    assert(onMainThread() && "[NSThread isMainThread]");
    if (count != 0 && isViewLoaded()) {
        if (!m_pageCountLabel) {
            m_pageCountLabel = std::make_shared<PageCountLabel>();
            m_pageCountLabel->setBackgroundColor(m_profileLabel->backgroundColor());
            m_pageCountLabel->setAlpha(m_profileLabel->alpha());
            m_pageCountLabel->setTextColor(m_profileLabel->textColor());
            m_pageCountLabel->showInView(m_rotatingView, true);
        }
        m_pageCountLabel->setText(platform::format(localized("Page %d"), count + 1));
    } else if (count == 0 && m_pageCountLabel) {
        m_pageCountLabel->dismiss(true);
        m_pageCountLabel.reset();
    }
    m_multipageCount = count;
}

// The thread that creates the page sets the uuid while the main thread reads it, so both sides
// work on copies made under the lock.
std::optional<std::string> StillCameraPicker::lastDocumentUUID() const {
    std::lock_guard lock(m_documentMutex);
    return m_lastDocumentUUID;
}

void StillCameraPicker::setLastDocumentUUID(const std::optional<std::string>& uuid) {
    std::lock_guard lock(m_documentMutex);
    m_lastDocumentUUID = uuid;
}

}  // namespace folivan
