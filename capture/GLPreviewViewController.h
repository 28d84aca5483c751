#pragma once
// The small controller that hosts a crop editor on a navigation controller: its view is the preview
// view, its title "Manual Crop", and it turns to every orientation. Main thread; made by the preview
// view on first request and kept by whoever shows it.

#include "platform/ui/ViewController.h"

namespace folivan {

class GLPreviewViewController : public platform::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
};

}  // namespace folivan
