/*
 * Turns what the photo list reports into an outcome for the delegate. A picked photo is decoded
 * and handed over, and closing the picker afterwards is left to the delegate. A cancel goes to the
 * delegate if it takes cancels, and otherwise closes the picker.
 */
#include "platform/services/ImagePickerController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/services/ImagePickerPhotoList.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverController.h"

namespace platform {

ImagePickerController::ImagePickerController()
    : NavigationController(std::make_shared<ImagePickerPhotoList>()) {}

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    // The library and the saved album get the same answer, as both depend on the photo library
    // alone.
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
        // Said where the tap was, or the tap would seem lost.
        std::make_shared<AlertView>(
            localized("Cannot Read Photo"),
            format(localized("\"%@\" cannot be opened: the file is empty, damaged, too large or not a "
                             "picture."),
                   name) +
                "\n(" + error + ")",
            std::weak_ptr<AlertViewDelegate>(), localized("Ok"), std::vector<std::string>())
            ->show();
        // The delegate hears nothing of a failed photo, and the picker stays open for another
        // choice.
        return;
    }
    // The delegate may drop the last reference to the picker during the call; this one keeps the
    // object alive until the method returns.
    auto keep = shared_from_this();
    if (auto delegate = imagePickerDelegate())
        delegate->imagePickerController(*this, { image, imageMediaType, name });
}

void ImagePickerController::cancel() {
    auto keep = shared_from_this();
    auto delegate = imagePickerDelegate();
    // A delegate that no longer exists is treated like one that does not take cancels.
    if (delegate && delegate->answersImagePickerControllerDidCancel()) {
        delegate->imagePickerControllerDidCancel(*this);
        return;
    }
    dismissPicker(true);
}

void ImagePickerController::dismissPicker(bool animated) {
    // The popover is tried first, because a picker shown in one is closed through it and not as a
    // modal screen.
    if (auto shown = popover()) {
        shown->dismissPopover(animated);
        return;
    }
    dismissViewController(animated);
}

}  // namespace platform
