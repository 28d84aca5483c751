#pragma once
// The options panel the crop editor opens from its toolbar (the camera's capture settings in editor
// mode): it changes the editor's colour, whitening and sharpening as the user picks them. The import
// makes one through the maker the application installs; without a maker the options button does
// nothing. Main thread; the import owns the panel while it is open.

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace folivan {

class GLPreviewView;

class ImportOptionsPanel {
public:
    using Maker = std::function<std::shared_ptr<ImportOptionsPanel>()>;

    virtual ~ImportOptionsPanel() = default;
    virtual void setPreview(const std::shared_ptr<GLPreviewView>& preview) = 0;
    // The panel's changes go to the preview at once.
    virtual void setShouldUpdate(bool update) = 0;
    virtual void showFromBottom(platform::ViewController& host) = 0;
    virtual void dismiss(bool animated) = 0;
    virtual void removeFromParentViewController() {}

    static void setMaker(Maker maker);
    // A new panel, or nothing without a maker.
    static std::shared_ptr<ImportOptionsPanel> make();
};

}  // namespace folivan
