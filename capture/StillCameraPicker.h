#pragma once
// The camera screen: the live viewfinder with the page's outline, the current category with its upload
// destination and dots, the job count, and the shutter, documents, options and flash buttons. It
// analyses every viewfinder frame (capture queue), shoots by itself once armed and the page is square,
// sharp and still, makes each still a page (a thread per picture) and asks what comes next. One screen
// per process, made at launch and kept; views are touched on the main thread only.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/CameraNeighbours.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureSettingsController.h"
#include "capture/FrameAnalysis.h"
#include "capture/GLPreviewView.h"
#include "capture/OverlayButton.h"
#include "capture/PageCountLabel.h"
#include "capture/PictureState.h"
#include "capture/PostScanDialog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MotionManager.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "storage/CloudFileChangeProtocol.h"
#include "ui/forms/ExpandyButton.h"

namespace folivan {

class ShakeDetector;

class StillCameraPicker : public platform::ViewController,
                          public CaptureManagerDelegate,
                          public CloudFileChangeProtocol,
                          public PostScanDialogProtocol,
                          public platform::GestureRecognizerDelegate,
                          public platform::AlertViewDelegate {
public:
    static std::shared_ptr<StillCameraPicker> init(CameraNeighbours neighbours = {});
    ~StillCameraPicker() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void rotateStuff(platform::InterfaceOrientation orientation, double duration);
    void placeFlashButton(const platform::Rect& area);

    // The category display and switching. Any thread: the category is replaced at once, views follow on
    // the main thread.
    std::shared_ptr<PresetBase> currentPreset() const;
    void setCurrentPreset(const std::shared_ptr<PresetBase>& preset);
    void setCurrentPreset(const std::shared_ptr<PresetBase>& preset, bool toRight);
    void updatePresetUI();
    void updatePresetLabelAnimated(bool animated);
    void pageChange();
    // direction: a swipe to the left (2) moves forward in the list.
    void modeSwipe(unsigned direction);

    void showOptionsButton();
    void hideOptionsButton();
    void enableUI();
    void disableUI();
    void restartCapture();
    void jobQueueStateChange();
    void evernoteStateChange();
    void optionsButtonTapped(platform::View* sender);
    void flashChange();
    void flashExpand();
    void documentsButtonTapped();
    void showSettings();

    // Arms automatic shooting, or with it armed takes the picture (in the automatic category as Misc).
    void cameraButtonTapped();
    // Capture queue; the frame is only lent. Analyses the frame, then the viewfinder draws it.
    void captureManagerGotImage(kes_image_struct* image) override;
    // The analysis alone: the page's corners, outline, category detection and automatic shooting.
    // REQUIRES: the view is loaded.
    FrameDecision analyseFrame(kes_image_struct* image);
    void updateOverlay(std::optional<platform::Size> frame);

    void startTakePicture();
    void takePicture();
    void resetCaptureMode();
    void captureManagerTookPhotoWithMetadata(const PhotoMetadata& metadata) override;
    void captureManagerFailedToTakePhoto(const std::string& error) override;
    // The page of one still, on its own thread.
    void finishedWithImage(std::shared_ptr<platform::Image> still, PictureState state);
    void cloudFileSaveSuccess(CloudImageFile& file) override;
    void cloudFileSaveFailed(CloudImageFile& file) override;

    void postScanActionSelected(int action, bool repeat) override;
    void setMultipageCount(int count);
    int multipageCount() const { return m_multipageCount; }
    void finalizeDocument();
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;
    void tapped();
    // Controls take their own taps, which the question's tap recogniser then never sees: a control's
    // action closes an open question as that tap would.
    void closeQuestionForControl();
    // The page that the crop editor made of this screen's picture could not be saved after all: the
    // question asked for it goes. Main thread.
    void manualCropNotSaved();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;

    std::optional<std::string> lastDocumentUUID() const;
    void setLastDocumentUUID(const std::optional<std::string>& uuid);
    bool imageBeingSaved() const { return m_imageBeingSaved; }
    bool stopViewFinderUpdate() const { return m_stopViewFinderUpdate; }
    void setStopViewFinderUpdate(bool stop) { m_stopViewFinderUpdate = stop; }
    bool openedFromMultipageDocument() const { return m_openedFromMultipageDocument; }
    void setOpenedFromMultipageDocument(bool opened) { m_openedFromMultipageDocument = opened; }
    void setDocumentLibrary(const std::shared_ptr<CameraLibraryScreen>& library) {
        m_documentLibrary = library;
    }
    bool isArmed() const { return m_armed; }
    int holdStillCounter() const { return m_holdStillCounter; }
    TrackedCorners lastRect() const;
    void setLastRect(const TrackedCorners& tracked);
    const std::string& videoModePreset() const { return m_videoModePreset; }
    // The decision of the last analysed frame.
    FrameDecision lastFrameDecision() const;

    const std::shared_ptr<CaptureManager>& captureManager() const { return m_captureManager; }
    // The device-motion source while the screen is visible.
    const std::shared_ptr<platform::MotionManager>& motionManager() const { return m_motionManager; }
    const std::shared_ptr<GLPreviewView>& previewFrame() const { return m_previewFrame; }
    const std::shared_ptr<OverlayButton>& shootButton() const { return m_shootButton; }
    const std::shared_ptr<platform::Button>& documentsButton() const { return m_documentsButton; }
    const std::shared_ptr<OverlayButton>& optionsButton() const { return m_optionsButton; }
    const std::shared_ptr<ExpandyButton>& flashButton() const { return m_flashButton; }
    const std::shared_ptr<platform::View>& rotatingView() const { return m_rotatingView; }
    const std::shared_ptr<platform::View>& fixedView() const { return m_fixedView; }
    const std::shared_ptr<platform::View>& pivotView() const { return m_pivotView; }
    const std::shared_ptr<platform::View>& gradientBar() const { return m_gradientBar; }
    const std::shared_ptr<platform::Label>& forceLabel() const { return m_forceLabel; }
    const std::shared_ptr<platform::Label>& profileLabel() const { return m_profileLabel; }
    const std::shared_ptr<platform::ImageView>& profileIcon() const { return m_profileIcon; }
    const std::shared_ptr<platform::PageControl>& profileDots() const { return m_profileDots; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activitySpinner() const {
        return m_activitySpinner;
    }
    const std::shared_ptr<platform::Label>& countLabel() const { return m_countLabel; }
    const std::shared_ptr<PageCountLabel>& pageCountLabel() const { return m_pageCountLabel; }
    const std::shared_ptr<PostScanDialog>& postScanDialog() const { return m_postScanDialog; }
    const std::shared_ptr<CaptureSettingsController>& tvc() const { return m_tvc; }
    const std::shared_ptr<platform::Timer>& shootTimer() const { return m_shootTimer; }
    int shootAfterFocusCounter() const { return m_shootAfterFocusCounter; }

    // The interface layout's name; registered on first use.
    static constexpr const char* layoutName = "StillCameraPicker";

private:
    StillCameraPicker() = default;
    std::shared_ptr<StillCameraPicker> self();
    static void registerLayout();
    bool isAutodetect() const;
    void setShootTimer(std::shared_ptr<platform::Timer> timer);
    void setArmed(bool armed);
    void observeDevice();
    void stopObservingDevice();
    void focusChanged(bool adjusting);
    void deviceMotion(const platform::DeviceMotion& motion);
    void manualBranch(const std::shared_ptr<platform::Image>& still,
                      const std::optional<platform::Value>& metadata);
    // The question after a shot; pageAdded: the shot is already a page of its document (not one handed to
    // the crop editor).
    void postScanStep(bool pageAdded);
    // No page, one the library could not store, or one whose original could not be written (reason: why,
    // in the system's words).
    void pageNotSaved(bool documentGone, const std::string& reason = {});
    // Takes back the question asked for a picture that left no page.
    void withdrawQuestion();
    void originalSaveEnded(CloudImageFile& file, bool saved);
    void viewDocument();

    CameraNeighbours m_neighbours;
    std::shared_ptr<CaptureManager> m_captureManager;
    ShakeDetector* m_shakeDetector{ nullptr };
    std::shared_ptr<platform::Timer> m_shootTimer;
    std::atomic<int> m_holdStillCounter{ 0 };
    std::atomic<int> m_shootAfterFocusCounter{ 0 };
    std::string m_videoModePreset;
    // Read once: the question is asked of every frame.
    bool m_supportsPhotoModeVideo{ false };
    mutable std::mutex m_lastRectMutex;
    TrackedCorners m_lastRect;
    std::atomic<bool> m_cornersAreStable{ true };
    bool m_firstPresetDone{ false };
    bool m_didShowManualCrop{ false };
    // From startTakePicture until resetCaptureMode: further requests are ignored.
    bool m_preparingPicture{ false };
    std::shared_ptr<PostScanDialog> m_postScanDialog;
    std::shared_ptr<platform::TapGestureRecognizer> m_postScanTapper;
    bool m_firstTimeUseShown{ false };
    std::shared_ptr<PageCountLabel> m_pageCountLabel;
    std::shared_ptr<platform::ImageView> m_profileIcon;
    std::atomic<bool> m_stopViewFinderUpdate{ false };
    std::atomic<bool> m_imageBeingSaved{ false };
    std::atomic<bool> m_openedFromMultipageDocument{ false };
    // A shot of the camera opened from a document is in the crop editor.
    bool m_croppingForDocument{ false };
    std::shared_ptr<CaptureSettingsController> m_tvc;
    mutable std::mutex m_presetMutex;
    std::shared_ptr<PresetBase> m_currentPreset;
    mutable std::mutex m_documentMutex;
    std::optional<std::string> m_lastDocumentUUID;
    std::atomic<int> m_multipageCount{ 0 };
    // The shutter's selected state as the capture queue reads it.
    std::atomic<bool> m_armed{ false };
    std::atomic<platform::InterfaceOrientation> m_orientation{ platform::InterfaceOrientation::Portrait };
    mutable std::mutex m_decisionMutex;
    FrameDecision m_lastFrameDecision;
    std::weak_ptr<CameraLibraryScreen> m_documentLibrary;
    std::shared_ptr<platform::MotionManager> m_motionManager;
    std::shared_ptr<platform::OperationQueue> m_motionQueue;
    std::shared_ptr<platform::AlertView> m_nuserAlert;
    std::shared_ptr<platform::CaptureDevice> m_observedDevice;
    int m_flashObserver{ -1 };

    // The layout's views.
    std::shared_ptr<GLPreviewView> m_previewFrame;
    std::shared_ptr<OverlayButton> m_shootButton;
    std::shared_ptr<platform::Button> m_documentsButton;
    std::shared_ptr<OverlayButton> m_optionsButton;
    std::shared_ptr<ExpandyButton> m_flashButton;
    std::shared_ptr<platform::View> m_rotatingView, m_fixedView, m_pivotView, m_gradientBar;
    std::shared_ptr<platform::Label> m_forceLabel;
    std::shared_ptr<platform::Label> m_profileLabel;
    std::shared_ptr<platform::PageControl> m_profileDots;
    std::shared_ptr<platform::ActivityIndicatorView> m_activitySpinner;
    std::shared_ptr<platform::Label> m_countLabel;

    friend class StillCameraPickerLayout;
};

}  // namespace folivan
