#pragma once
// The screens of later folders the library opens, as the application target hands them over: the page
// library and page flip book of a document, the settings screen and the app list; and the network
// scanner list whose devices the import menu offers. Every part may be empty: the button or tap then
// opens nothing, and without a scanner list the import menu offers the photo library only. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace folivan {

class DocumentLibraryViewController;
class Page;
class ScanLookup;
class StillCameraPicker;

struct LibraryNeighbours {
    // The page-by-page viewer of a one-page document; it marks the library's search text.
    std::function<std::shared_ptr<platform::ViewController>(
        const std::shared_ptr<Page>&, const std::shared_ptr<DocumentLibraryViewController>&)>
        makePageFlipBook;
    // The page grid of a document of several pages, with the library as its search parent and delegate.
    std::function<std::shared_ptr<platform::ViewController>(
        const std::string& documentUUID, const std::shared_ptr<DocumentLibraryViewController>&,
        const std::shared_ptr<StillCameraPicker>&)>
        makePageLibrary;
    std::function<std::shared_ptr<platform::ViewController>()> makeSettings;
    std::shared_ptr<ScanLookup> scanLookup;
    // Shows the app list from the library screen, as that screen presents itself.
    std::function<void(platform::ViewController& from)> showAppList;
};

}  // namespace folivan
