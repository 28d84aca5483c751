#include "platform/services/ImagePickerController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/services/ImagePickerPhotoList.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/PopoverController.h"

namespace platform {

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<ImagePickerPhotoList>()) {}

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    return type != SourceType::Camera && PhotoLibrary::isAvailable();
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(SourceType type) {
    if (!isSourceTypeAvailable(type)) return {};
    return { imageMediaType };
}

void ImagePickerController::pickPhoto(const std::string& name, const std::string& path) {
    std::string error;
    auto image = PhotoLibrary::decode(path, &error);
    if (!image) {
        Console::write("The photo " + name + " could not be read: " + error);
        return;
    }
    auto keep = shared_from_this();
    if (auto delegate = imagePickerDelegate())
        delegate->imagePickerController(*this, { image, imageMediaType, name });
}

void ImagePickerController::cancel() {
    auto keep = shared_from_this();
    auto delegate = imagePickerDelegate();
    if (delegate && delegate->answersImagePickerControllerDidCancel()) {
        delegate->imagePickerControllerDidCancel(*this);
        return;
    }
    dismissPicker(true);
}

void ImagePickerController::dismissPicker(bool animated) {
    if (auto shown = popover()) {
        shown->dismissPopover(animated);
        return;
    }
    dismissViewController(animated);
}

}  // namespace platform
