/*
 * Builds a picker that holds its screens weakly, and on a pick dismisses it and sets up the shared
 * import for that photo.
 */
#include "capture/ImageChooser.h"

#include "capture/ImageImport.h"
#include "platform/ui/PopoverController.h"

namespace folivan {

std::shared_ptr<ImageChooser> ImageChooser::make(
    const std::shared_ptr<platform::NavigationController>& navigation,
    const std::shared_ptr<platform::PopoverController>& popover) {
    auto chooser = std::make_shared<ImageChooser>();
    chooser->m_navigationController = navigation;
    if (navigation && navigation->presentedViewController())
        chooser->m_homeController = navigation->presentedViewController()->weak_from_this();
    chooser->setPopover(popover);
    // Needs the finished shared pointer, so this is done here and not in a constructor.
    chooser->setImagePickerDelegate(
        std::static_pointer_cast<platform::ImagePickerControllerDelegate>(chooser));
    return chooser;
}

void ImageChooser::imagePickerController(platform::ImagePickerController&,
                                         const platform::ImagePickerMediaInfo& info) {
    // Dismissing may drop the last outside owner, and members are still read below.
    auto keep = shared_from_this();
    dismissPicker(true);
    // Order matters: setMultipageImport clears the document UUID, so the UUID follows it, and a
    // non-empty one turns multipage on again. push records the visible controller as home, so ours
    // is set after it. A dpi of 0 becomes 150 when the page is made.
    auto import = ImageImport::instance();
    import->setDefPreset(nullptr);
    import->setLetImageImportUpload(true);
    import->setMultipageImport(false);
    import->setDpi(0);
    import->setDocumentUUID(m_documentUUID);
    import->push(homeNavigationController(), info.originalImage, platform::Value());
    import->setHomeController(homeController());
}

}  // namespace folivan
