/*
 * Shows the library's photos as table rows and passes taps to the picker, found by casting the
 * navigation controller. Each appearance refills the photo list, which the row count, cells and
 * taps then index. Thumbnails are made when a row first needs one and are cached by path, so they
 * outlast a refill.
 */
#include "platform/services/ImagePickerPhotoList.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/services/ImagePickerController.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

namespace {

constexpr int thumbnailSide = 40;

}  // namespace

ImagePickerPhotoList::ImagePickerPhotoList() {
    setTitle(localized("Photos"));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        localized("Cancel"), BarButtonItem::Style::Bordered, [this](BarButtonItem&) {
            // Looked up at the tap, because the list is constructed before it has a navigation
            // controller.
            if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(navigationController()))
                picker->cancel();
        }));
}

void ImagePickerPhotoList::viewWillAppear(bool animated) {
    // Filled before the table reloads, so the row count and the cells come from the new list.
    m_photos = PhotoLibrary::photos();
    TableViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

std::shared_ptr<const Image> ImagePickerPhotoList::thumbnail(const PhotoLibrary::Photo& photo) {
    auto found = m_thumbnails.find(photo.path);
    // A null entry is a hit too, so a photo that failed to decode is not tried again on each
    // scroll.
    if (found != m_thumbnails.end()) return found->second;
    std::shared_ptr<const Image> small;
    if (auto image = PhotoLibrary::decode(photo.path)) {
        const Size size = image->size();
        // The longer side becomes 40: a photo of 160 by 80 has scale 0.25, is drawn 40 by 20 and
        // starts at (0, 10). A very narrow photo could round down to 0, so each side is at least
        // 1.
        const double scale = thumbnailSide / std::max(size.width, size.height);
        const double width = std::max(1.0, std::floor(size.width * scale)),
                     height = std::max(1.0, std::floor(size.height * scale));
        // Every thumbnail is the same square, the photo centred in it, so that the names beside upright
        // and sideways photos start at one place.
        small = BitmapContext::render(thumbnailSide, thumbnailSide, [&](BitmapContext& context) {
            context.drawImage(
                *image, { { (thumbnailSide - width) / 2, (thumbnailSide - height) / 2 }, { width, height } });
        });
    }
    m_thumbnails[photo.path] = small;
    return small;
}

std::shared_ptr<TableViewCell> ImagePickerPhotoList::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCell("PhotoCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "PhotoCell");
    // A reused cell still shows its earlier row, so text, image and accessibility label are all
    // set again, a null thumbnail included.
    const auto& photo = m_photos[static_cast<size_t>(path.row)];
    cell->textLabel()->setText(photo.name);
    cell->imageView().setImage(thumbnail(photo));
    cell->setAccessibilityLabel(photo.name);
    return cell;
}

void ImagePickerPhotoList::didSelectRow(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < 0 || static_cast<size_t>(path.row) >= m_photos.size()) return;
    // Copied, because pickPhoto takes references to the strings and a refill of the list during
    // that call would leave them dangling.
    const auto photo = m_photos[static_cast<size_t>(path.row)];
    if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(navigationController()))
        picker->pickPhoto(photo.name, photo.path);
}

}  // namespace platform
