#pragma once
// Fills the camera screen's library seam with the real library screen, whose settings are the ones the
// camera was given, whose import menu offers the scanner list's devices, and whose search forgives
// recognition slips and reads the pages' recognised text; the camera's "View document" and the library's
// one-page documents open the page flip book, whose viewers export through the export menu. Main thread,
// at launch.

#include <memory>

#include "capture/CameraNeighbours.h"

namespace folivan {

class ScanLookup;

class Page;
class SearchControlProtocol;

// The flip book opened on page, following searchParent's text (none: no search); the caller pushes it,
// and the search reaches the shown viewer once it is on the stack.
std::shared_ptr<platform::ViewController> makePageFlipBook(
    const std::shared_ptr<Page>& page, const std::shared_ptr<SearchControlProtocol>& searchParent);

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours,
                                   std::shared_ptr<ScanLookup> scanners = nullptr);

}  // namespace folivan
