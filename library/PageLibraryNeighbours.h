#pragma once
// The screens of other folders the page library opens, as the application target hands them over: the
// page-by-page viewer of a tapped page, and the network scanner list whose devices the import menu
// offers. Either may be empty: a tap then opens nothing, and the import menu offers the photo library
// only. Main thread.

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace folivan {

class Page;
class ScanLookup;
class SearchControlProtocol;

struct PageLibraryNeighbours {
    // The viewer opened on the page, following the search owner's text (which may be none); the page
    // library pushes it.
    std::function<std::shared_ptr<platform::ViewController>(const std::shared_ptr<Page>&,
                                                            const std::shared_ptr<SearchControlProtocol>&)>
        makePageFlipBook;
    std::shared_ptr<ScanLookup> scanLookup;
};

}  // namespace folivan
