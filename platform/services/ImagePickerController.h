#pragma once
// The photo picker: a navigation controller whose root lists the photo library's pictures (thumbnail and
// name) under a "Cancel" button. A tap hands the delegate the decoded picture; a picture that does not
// decode is not handed on, and an alert names it. A cancel the delegate does not take dismisses the
// picker, from its popover or its modal presentation. Still images only. Main thread; owned by whoever
// presents it.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"

namespace platform {

class ImagePickerController;
class PopoverController;

struct ImagePickerMediaInfo {
    // The picture as the library holds it, its orientation included.
    std::shared_ptr<Image> originalImage;
    std::string mediaType;
    std::string name;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController&, const ImagePickerMediaInfo&) {}
    // A delegate that answers YES takes the cancel; otherwise the picker dismisses itself.
    virtual bool answersImagePickerControllerDidCancel() const { return false; }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public NavigationController {
public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
    static constexpr const char* imageMediaType = "public.image";

    ImagePickerController();

    // The library sources are there while the picture folder exists; there is no camera source.
    static bool isSourceTypeAvailable(SourceType type);
    // Still images are the only kind of media there is.
    static std::vector<std::string> availableMediaTypesForSourceType(SourceType type);

    SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType type) { m_sourceType = type; }
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }
    std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const {
        return m_pickerDelegate.lock();
    }
    void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
        m_pickerDelegate = std::move(delegate);
    }
    // The popover that shows the picker, when one does.
    std::shared_ptr<PopoverController> popover() const { return m_popover.lock(); }
    void setPopover(std::weak_ptr<PopoverController> popover) { m_popover = std::move(popover); }

    // What the photo list reports: a tap on the photo at path, and the "Cancel" button.
    void pickPhoto(const std::string& name, const std::string& path);
    void cancel();
    // Closes the popover that shows the picker, or its modal presentation.
    void dismissPicker(bool animated);

private:
    SourceType m_sourceType{ SourceType::PhotoLibrary };
    std::vector<std::string> m_mediaTypes{ imageMediaType };
    std::weak_ptr<ImagePickerControllerDelegate> m_pickerDelegate;
    std::weak_ptr<PopoverController> m_popover;
};

}  // namespace platform
