#pragma once
// The scanned-page viewer: the pages of the scan in progress, one per screen, turned with a page curl.
// The scanner screen adds each image as it arrives and, when the scan has ended, says whether hand
// cropping is allowed and at what resolution the pages were scanned; two seconds later the viewer offers
// "Done" (all pages into a document, in the background) and, for one page that may be cropped, "Crop"
// (that page into the import's crop editor). Main thread; the navigation controller owns it.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/PageViewController.h"
#include "scanner/ScanImage.h"
#include "scanner/ScanImportController.h"

namespace folivan {

class ScanView : public platform::PageViewController,
                 public platform::PageViewControllerDataSource,
                 public platform::PageViewControllerDelegate {
public:
    static constexpr double buttonDelaySeconds = 2.0;

    ScanView();

    void scanImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata);
    void didEndScan(bool doCrop, unsigned dpi);
    void updateTitle();
    void makeButtons();
    void showScanning();
    // The bar shows the new title or items at once when the viewer is on top.
    void refreshBarsIfShown();
    // "Done": every page into the document (or a new one) on the import queue, then back home.
    void nextButtonTouched();
    // "Crop": the shown page into the import's crop editor.
    void cropButtonTouched();
    // An upright copy of image in the platform's own pixel format (for grey and 1-bit scans).
    static std::shared_ptr<platform::Image> convertUIImage(const std::shared_ptr<platform::Image>& image);

    std::shared_ptr<platform::ViewController> homeController() const { return m_homeController.lock(); }
    void setHomeController(const std::shared_ptr<platform::ViewController>& home) { m_homeController = home; }
    bool convertImageToNativeFormat() const { return m_convertImageToNativeFormat; }
    void setConvertImageToNativeFormat(bool convert) { m_convertImageToNativeFormat = convert; }
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    // The import controller the pages go to; ScanImportController::shared() unless a test sets one.
    const std::shared_ptr<ScanImportController>& importController() const { return m_import; }
    void setImportController(std::shared_ptr<ScanImportController> import) { m_import = std::move(import); }

    const std::vector<std::shared_ptr<ScanImage>>& images() const { return m_images; }
    unsigned dpi() const { return m_dpi; }
    bool doCrop() const { return m_doCrop; }
    // The page on screen, or none before the first.
    std::shared_ptr<ScanImage> shownPage() const;

    // Imports of successive scans run one after the other here, each applying its own settings first.
    static platform::DispatchQueue& importQueue();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    std::shared_ptr<platform::ViewController> viewControllerBefore(platform::PageViewController&,
                                                                   platform::ViewController& page) override;
    std::shared_ptr<platform::ViewController> viewControllerAfter(platform::PageViewController&,
                                                                  platform::ViewController& page) override;
    void didFinishAnimating(platform::PageViewController&, bool finished,
                            const std::vector<std::shared_ptr<platform::ViewController>>& previous,
                            bool completed) override;

private:
    // The viewer is its own data source and listener (it cannot name itself before it is shared).
    void adopt();

    std::vector<std::shared_ptr<ScanImage>> m_images;
    unsigned m_dpi{ 0 };
    std::string m_documentUUID;
    bool m_convertImageToNativeFormat{ false };
    std::weak_ptr<platform::ViewController> m_homeController;
    bool m_doCrop{ false };
    // What Done or Crop has done with the pages: a second tap must not import them twice, yet a crop
    // editor left without saving hands them back.
    enum class Handover { None, Cropping, Imported };
    Handover m_handover{ Handover::None };
    std::shared_ptr<ScanImportController> m_import{ ScanImportController::shared() };
};

}  // namespace folivan
