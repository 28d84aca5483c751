#pragma once
// The photo picker's root screen: one row per photo of the library (a small thumbnail and the file name),
// read anew each time it appears, and a "Cancel" button; both report to the picker that holds it.
// Main thread; owned by its picker.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/PhotoLibrary.h"
#include "platform/ui/TableViewController.h"

namespace platform {

class ImagePickerPhotoList : public TableViewController {
public:
    ImagePickerPhotoList();

    void viewWillAppear(bool animated) override;
    int numberOfRows(TableView&, int) override { return static_cast<int>(m_photos.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override;
    void didSelectRow(TableView& table, const IndexPath& path) override;

private:
    std::shared_ptr<const Image> thumbnail(const PhotoLibrary::Photo& photo);

    std::vector<PhotoLibrary::Photo> m_photos;
    // Decoded once per path while the list lives; a photo that does not decode keeps no thumbnail.
    std::map<std::string, std::shared_ptr<const Image>> m_thumbnails;
};

}  // namespace platform
