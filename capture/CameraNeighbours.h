#pragma once
// The screens and queues of later folders that the camera screen opens and asks, as the application
// target hands them over at launch: the library (its documents button), the settings screen, the
// page viewer and the job counts of the processing and upload queues. Every part may be empty: the
// button then opens nothing and the count reads 0. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace folivan {

class Page;
class PresetBase;
class StillCameraPicker;

// The library screen as the camera drives it.
class CameraLibraryScreen {
public:
    virtual ~CameraLibraryScreen() = default;
    virtual std::shared_ptr<platform::ViewController> viewController() = 0;
    // Kept without owning it.
    virtual void setCameraPicker(const std::weak_ptr<StillCameraPicker>& picker) = 0;
    // Nothing for the automatic category.
    virtual void setPreset(const std::shared_ptr<PresetBase>& preset) = 0;
    virtual void setPresentDocumentUUID(const std::optional<std::string>& uuid) = 0;
};

struct CameraNeighbours {
    // A new library screen (a phone's documents button pushes one each time).
    std::function<std::shared_ptr<CameraLibraryScreen>()> makeDocumentLibrary;
    std::function<std::shared_ptr<platform::ViewController>()> makeSettings;
    // The page-by-page viewer starting on the page.
    std::function<std::shared_ptr<platform::ViewController>(const std::shared_ptr<Page>&)> makePageFlipBook;
    std::function<int()> processorJobCount;
    std::function<int()> uploaderJobCount;
};

}  // namespace folivan
