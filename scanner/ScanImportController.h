#pragma once
// What the scanned-page viewer uses of the import controller, so that a test can record the calls; the
// shared instance passes them to ImageImport. The import calls may come from a background queue, one
// after the other; push and setHomeController come on the main thread.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "storage/PresetBase.h"

namespace folivan {

class ScanImportController {
public:
    virtual ~ScanImportController() = default;
    // Passes everything to ImageImport::instance().
    static std::shared_ptr<ScanImportController> shared();

    virtual void setDefPreset(const std::shared_ptr<PresetBase>& preset) = 0;
    virtual void setMultipageImport(bool multipage) = 0;
    virtual void setDpi(float dpi) = 0;
    virtual void setDocumentUUID(const std::string& uuid) = 0;
    virtual void setLetImageImportUpload(bool upload) = 0;
    virtual bool importImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata,
                             const std::shared_ptr<PresetBase>& preset) = 0;
    virtual void push(const std::shared_ptr<platform::NavigationController>& navigation,
                      const std::shared_ptr<platform::Image>& image, const platform::Value& metadata) = 0;
    virtual void setHomeController(const std::shared_ptr<platform::ViewController>& home) = 0;
    virtual std::string getLastUUID() = 0;
};

}  // namespace folivan
