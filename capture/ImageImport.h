#pragma once
// The one shared entrance for images that do not come straight from the live camera: the camera hands
// it a still to crop by hand. This form keeps what the callers set and shows a "Manual Crop" screen
// holding the image; the crop editor and the page it creates join it later. Main thread; the shared
// object lives for the whole process.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class PresetBase;

class ImageImport {
public:
    static ImageImport& instance();

    // Clears documentUUID first, so callers set it afterwards.
    void setMultipageImport(bool multipage);
    bool multipageImport() const { return m_multipageImport; }
    // A document switches multipage import on; nothing simply clears the field.
    void setDocumentUUID(const std::optional<std::string>& uuid);
    const std::optional<std::string>& documentUUID() const { return m_documentUUID; }
    std::optional<std::string> getLastUUID() const { return m_documentUUID; }
    void setLetImageImportUpload(bool upload) { m_letImageImportUpload = upload; }
    bool letImageImportUpload() const { return m_letImageImportUpload; }
    void setDpi(int dpi) { m_dpi = dpi; }
    int dpi() const { return m_dpi; }
    // Held weakly: the caller owns its category.
    void setDefPreset(const std::shared_ptr<PresetBase>& preset) { m_defPreset = preset; }
    std::shared_ptr<PresetBase> defPreset() const { return m_defPreset.lock(); }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) { m_homeController = home; }
    std::shared_ptr<platform::ViewController> homeController() const { return m_homeController.lock(); }
    // The run ended with the user's choice rather than by backing out.
    bool wasSaved() const { return m_wasSaved; }
    void setWasSaved(bool saved) { m_wasSaved = saved; }

    // Starts an import run: pushes the crop screen with the image onto the navigation controller.
    void push(const std::shared_ptr<platform::NavigationController>& navigation,
              const std::shared_ptr<platform::Image>& image, const std::optional<platform::Value>& metadata);
    const std::shared_ptr<platform::Image>& image() const { return m_image; }

    // Tests: a fresh state for the shared object.
    void resetForTesting();

private:
    bool m_multipageImport{ false };
    std::optional<std::string> m_documentUUID;
    bool m_letImageImportUpload{ false };
    int m_dpi{ 0 };
    std::weak_ptr<PresetBase> m_defPreset;
    std::weak_ptr<platform::ViewController> m_homeController;
    bool m_wasSaved{ false };
    std::shared_ptr<platform::Image> m_image;
    std::optional<platform::Value> m_metadata;
};

}  // namespace folivan
