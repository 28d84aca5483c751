#pragma once
// The one shared object through which every picture not taken by the camera's automatic path becomes a
// page: a manual-crop still, a library photo or a scanned page. It shows the picture in the crop editor
// pushed onto the caller's navigation controller with its detected corners, lets the user adjust and turn
// it, asks for a category when none is known and creates the Page; scans can also come in directly.
// Made once by instance() and never released. Import runs on the main thread; the direct entry runs on
// the caller's background queue, one picture after the other.

#include <memory>
#include <string>

#include "capture/CategoryMenuProtocol.h"
#include "capture/GLPreviewView.h"
#include "capture/GLPreviewViewProtocol.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "storage/CloudFileChangeProtocol.h"
#include "storage/PresetBase.h"

namespace folivan {

class CaptureSettingsController;

class ImageImport : public GLPreviewViewProtocol,
                    public CategoryMenuProtocol,
                    public platform::NavigationControllerDelegate,
                    public CloudFileChangeProtocol,
                    public std::enable_shared_from_this<ImageImport> {
public:
    static std::shared_ptr<ImageImport> instance();

    // What callers set before an import run. setMultipageImport clears documentUUID; a document uuid
    // switches multipage import on. An empty uuid is none.
    bool letImageImportUpload() const { return m_letImageImportUpload; }
    void setLetImageImportUpload(bool upload) { m_letImageImportUpload = upload; }
    bool multipageImport() const { return m_multipageImport; }
    void setMultipageImport(bool multipage);
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(const std::string& uuid);
    std::string getLastUUID() const { return m_documentUUID; }
    // Held weakly: the caller owns its category.
    std::shared_ptr<PresetBase> defPreset() const { return m_defPreset.lock(); }
    void setDefPreset(const std::shared_ptr<PresetBase>& preset) { m_defPreset = preset; }
    float dpi() const { return m_dpi; }
    void setDpi(float dpi) { m_dpi = dpi; }
    std::shared_ptr<platform::ViewController> homeController() const { return m_homeController.lock(); }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) { m_homeController = home; }
    std::shared_ptr<platform::NavigationController> navigationController() const {
        return m_navigationController.lock();
    }
    // The run ended with a page created (YES) rather than by backing out or a failure (NO).
    bool wasSaved() const { return m_wasSaved; }
    void setWasSaved(bool saved) { m_wasSaved = saved; }

    // Starts an import run: the crop editor with the image, pushed onto navigation. Main thread.
    void push(const std::shared_ptr<platform::NavigationController>& navigation,
              const std::shared_ptr<platform::Image>& image, const platform::Value& metadata);
    // One picture at once, without the editor, with the given category, else defPreset, else the target
    // document's; answers whether a page was created.
    bool importImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata,
                     std::shared_ptr<PresetBase> preset);
    // Turns the image of a run into a Page (the editor, when given, supplies corners and choices);
    // answers whether a page was created. The caller's thread.
    bool finishedWithImage(const std::shared_ptr<platform::Image>& image, std::shared_ptr<PresetBase> preset,
                           const std::shared_ptr<GLPreviewView>& preview);

    void setImage(const std::shared_ptr<platform::Image>& image);
    void updatePreview();
    // Detects the corners of the shown image on a thread of its own and puts them into the editor; the
    // corner button and Next wait for them, and the editor's spinner turns meanwhile. Main thread.
    void cornerDetect();
    // Ends the import run, leaving documentUUID, multipageImport, letImageImportUpload and the home screen.
    void cleanup();

    void nextButtonTouched();
    void optionsButtonTouched();
    void cornerButtonTouched();

    void willShowViewController(platform::NavigationController& navigation, platform::ViewController& shown,
                                bool animated) override;
    void didShowViewController(platform::NavigationController& navigation, platform::ViewController& shown,
                               bool animated) override;
    void glRotation(float degrees, const platform::AffineTransform& ref) override;
    // Nothing assigns it: the category picker shows no row ticked.
    std::shared_ptr<PresetBase> preset() override { return m_preset; }
    void setPreset(std::shared_ptr<PresetBase> preset) override;
    void cloudFileSaveSuccess(CloudImageFile& file) override;
    void cloudFileSaveFailed(CloudImageFile& file) override;

    // Tests: the state a process starts with, as far as callers rely on it.
    void resetForTesting();

    // The quarter turn a rotation gesture of degrees snaps to (-270 to 270), or 0 for none.
    static int snappedRotation(float degrees);
    // What the user is told of a page whose picture could not be written: with the reason the file system
    // gave, where there is one.
    static std::string notSavedMessage(const std::string& reason);

    const std::shared_ptr<GLPreviewView>& previewFrame() const { return m_previewFrame; }
    const std::shared_ptr<platform::Image>& chosenImage() const { return m_chosenImage; }
    const std::shared_ptr<platform::Image>& scaledImage() const { return m_scaledImage; }
    const std::shared_ptr<platform::Image>& previewImage() const { return m_previewImage; }
    const std::shared_ptr<platform::BarButtonItem>& cornerButton() const { return m_cornerButton; }
    const std::shared_ptr<CaptureSettingsController>& optionsPanel() const { return tvc; }

private:
    ImageImport() = default;
    // Lets go of the editor, its panel, the images and the corner button of the run.
    void dropRun();
    // The run's page in the category, or a banner and the editor still shown when none could be made.
    void createPage(const std::shared_ptr<PresetBase>& preset);
    // Marks the page saved, or takes it back and tells the user why it could not be saved.
    void originalSaveEnded(CloudImageFile& file, bool saved);
    void showToolbar(platform::NavigationController& navigation);
    void setDetecting(bool detecting);
    // Whether shown is the controller hosting this run's editor.
    bool showsEditor(const platform::ViewController& shown) const;
    // The editor's corners in the chosen image's frame (the editor may show a scaled copy).
    std::shared_ptr<Tetragon> cornersInChosenFrame(const GLPreviewView& preview) const;
    static void showBanner(const std::string& message);
    static bool isCameraScreen(const platform::ViewController& screen);

    std::shared_ptr<GLPreviewView> m_previewFrame;
    std::shared_ptr<CaptureSettingsController> tvc;
    std::shared_ptr<platform::Image> m_chosenImage;
    std::shared_ptr<platform::Image> m_scaledImage;
    std::shared_ptr<platform::Image> m_previewImage;
    platform::Value m_chosenMetadata;
    bool m_previewFrameContext{ false };
    std::shared_ptr<platform::BarButtonItem> m_cornerButton;
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
    bool m_letImageImportUpload{ false };
    bool m_multipageImport{ false };
    bool m_wasSaved{ false };
    // A page waits for the library's readiness step (only just after launch); a tap meanwhile adds none.
    bool m_waitingForLibrary{ false };
    std::weak_ptr<platform::ViewController> m_homeController;
    std::weak_ptr<platform::NavigationController> m_navigationController;
    std::shared_ptr<PresetBase> m_preset;
    std::string m_documentUUID;
    std::weak_ptr<PresetBase> m_defPreset;
    float m_dpi{ 0 };
    // Counts import runs, so that a corner detection still running when its run ended is dropped.
    unsigned m_runNumber{ 0 };
};

}  // namespace folivan
