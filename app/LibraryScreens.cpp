#include "app/LibraryScreens.h"

#include "library/DocumentLibraryViewController.h"

namespace folivan {

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours) {
    LibraryNeighbours library;
    library.makeSettings = neighbours.makeSettings;
    if (auto flipBook = neighbours.makePageFlipBook)
        library.makePageFlipBook = [flipBook](const std::shared_ptr<Page>& page, const auto&) {
            return flipBook(page);
        };
    neighbours.makeDocumentLibrary = [library] {
        return std::make_shared<DocumentLibraryViewController>(library);
    };
    return neighbours;
}

}  // namespace folivan
