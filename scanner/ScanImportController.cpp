/*
 * Forwards the import interface's calls, arguments unchanged, to the ImageImport singleton, which
 * is looked up again on each call. The adapter therefore keeps no state: settings such as the
 * resolution or the preset belong to the application-wide importer, not to the viewer that set
 * them. Callers get the adapter from shared() under the abstract type.
 */
#include "scanner/ScanImportController.h"

#include "capture/ImageImport.h"

namespace folivan {
namespace {

class SharedImport : public ScanImportController {
public:
    void setDefPreset(const std::shared_ptr<PresetBase>& preset) override {
        ImageImport::instance()->setDefPreset(preset);
    }
    void setMultipageImport(bool multipage) override {
        ImageImport::instance()->setMultipageImport(multipage);
    }
    void setDpi(float dpi) override { ImageImport::instance()->setDpi(dpi); }
    void setDocumentUUID(const std::string& uuid) override { ImageImport::instance()->setDocumentUUID(uuid); }
    void setLetImageImportUpload(bool upload) override {
        ImageImport::instance()->setLetImageImportUpload(upload);
    }
    bool importImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata,
                     const std::shared_ptr<PresetBase>& preset) override {
        return ImageImport::instance()->importImage(image, metadata, preset);
    }
    void push(const std::shared_ptr<platform::NavigationController>& navigation,
              const std::shared_ptr<platform::Image>& image, const platform::Value& metadata) override {
        ImageImport::instance()->push(navigation, image, metadata);
    }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) override {
        ImageImport::instance()->setHomeController(home);
    }
    std::string getLastUUID() override { return ImageImport::instance()->getLastUUID(); }
};

}  // namespace

std::shared_ptr<ScanImportController> ScanImportController::shared() {
    // Built on first use; the language lets only one thread run this initialisation. The pointer
    // is never deleted, so an import block still running while the process exits finds the adapter
    // in place.
    static auto* instance = new std::shared_ptr<ScanImportController>(std::make_shared<SharedImport>());
    return *instance;
}

}  // namespace folivan
