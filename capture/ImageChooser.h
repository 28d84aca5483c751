#pragma once
// The photo chooser of the import menu: a photo picker that is its own delegate and hands the picked
// photo to the import, which pushes the crop editor onto the menu's navigation controller. Shown in a
// popover on a tablet, modally on a phone. Main thread; lives while it is shown.

#include <memory>
#include <string>

#include "platform/services/ImagePickerController.h"

namespace folivan {

class ImageChooser : public platform::ImagePickerController, public platform::ImagePickerControllerDelegate {
public:
    // The chooser for imports onto navigation, shown in popover (nothing on a phone).
    static std::shared_ptr<ImageChooser> make(
        const std::shared_ptr<platform::NavigationController>& navigation,
        const std::shared_ptr<platform::PopoverController>& popover);

    // The navigation controller that carries the crop editor (not the chooser's own).
    std::shared_ptr<platform::NavigationController> homeNavigationController() const {
        return m_navigationController.lock();
    }
    void setHomeNavigationController(const std::shared_ptr<platform::NavigationController>& navigation) {
        m_navigationController = navigation;
    }
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    std::shared_ptr<platform::ViewController> homeController() const { return m_homeController.lock(); }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) { m_homeController = home; }

    void imagePickerController(platform::ImagePickerController& picker,
                               const platform::ImagePickerMediaInfo& info) override;

private:
    std::weak_ptr<platform::NavigationController> m_navigationController;
    std::string m_documentUUID;
    std::weak_ptr<platform::ViewController> m_homeController;
};

}  // namespace folivan
