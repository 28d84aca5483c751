#pragma once
// What the page library asks of the screen it opens from: a picture of that screen as it looks now (both
// curtain halves show it) and where to cut it for a document (the centre of its tile in the page
// library's view, or -1.0 when the document is not shown). Main thread.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/InterfaceOrientation.h"

namespace folivan {

class PageLibraryProtocol {
public:
    virtual ~PageLibraryProtocol() = default;
    // Nothing when no picture can be had: the halves then show their grey.
    virtual std::shared_ptr<const platform::Image> backdropImage(
        platform::InterfaceOrientation orientation) = 0;
    virtual double curtainBoundary(const std::string& documentUUID) = 0;
};

}  // namespace folivan
