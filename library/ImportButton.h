#pragma once
// The import button of the library's toolbars: a view of its own, so that the scanner dot can sit on it,
// hidden until the scanner list has devices. Main thread.

#include <functional>
#include <memory>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace folivan {

struct ImportButton {
    // target identifies the owner to the button, as for any control target.
    ImportButton(const void* target, std::function<void()> touched);

    std::shared_ptr<platform::Button> view;
    // None without the scanner list's dot picture.
    std::shared_ptr<platform::ImageView> indicator;
    std::shared_ptr<platform::BarButtonItem> item;
};

}  // namespace folivan
