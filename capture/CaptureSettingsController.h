#pragma once
// The small "Options" panel over the camera screen and the crop editor: cropping, whitening, sharpening
// and colour of the pages to be made. Over the camera it edits the current category (saved at once) and
// copies each change into the viewfinder; over the crop editor it edits the editor's own settings and
// redraws it. Shown as a child of its opener, never pushed. Main thread; the opener owns it while open.

#include <functional>
#include <memory>

#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/SegmentedCell.h"
#include "ui/forms/TableController.h"

namespace folivan {

class GLPreviewView;
class PresetBase;

class CaptureSettingsController : public TableController {
public:
    CaptureSettingsController();
    ~CaptureSettingsController() override;

    void buildTableContents() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // At the top of the opener, fading in; or up from its bottom edge.
    void showInView(platform::ViewController& opener);
    void showFromBottom(platform::ViewController& opener);
    void dismissFade(bool animated);
    void dismiss(bool animated);

    void colorRowTapped(OnOffSwitchCell& row);
    void whitenRowTapped(SegmentedCell& row);
    void cropRowTapped(SegmentedCell& row);
    void sharpenRowTapped(OnOffSwitchCell& row);

    bool shouldUpdate() const { return m_shouldUpdate; }
    void setShouldUpdate(bool update) { m_shouldUpdate = update; }
    std::shared_ptr<GLPreviewView> preview() const { return m_preview.lock(); }
    void setPreview(std::weak_ptr<GLPreviewView> preview) { m_preview = std::move(preview); }
    std::shared_ptr<platform::ViewController> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<platform::ViewController> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<PresetBase> currentPresent() const { return m_currentPresent.lock(); }
    void setCurrentPresent(std::weak_ptr<PresetBase> preset) { m_currentPresent = std::move(preset); }
    const std::shared_ptr<SegmentedCell>& whitenCell() const { return m_whitenCell; }
    const std::shared_ptr<OnOffSwitchCell>& colorCell() const { return m_colorCell; }

private:
    void join(platform::ViewController& opener);
    void removeAll();
    // Fades out upwards, or slides out below; then leaves the opener.
    void leave(bool animated, bool fade);
    // The edited preview redrawn in crop-editor mode.
    void previewChanged();

    std::shared_ptr<SegmentedCell> m_whitenCell;
    std::shared_ptr<OnOffSwitchCell> m_colorCell;
    std::weak_ptr<GLPreviewView> m_preview;
    std::weak_ptr<platform::ViewController> m_delegate;
    std::weak_ptr<PresetBase> m_currentPresent;
    bool m_shouldUpdate{ false };
    std::function<void(platform::ViewController&)> m_updateFunc;
};

}  // namespace folivan
