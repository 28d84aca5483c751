/*
 * Collects scanned pages as a chain of ScanImage controllers, lets the user turn them and hands
 * them to the import controller on a background queue. scanImage appends pages while the scan
 * runs, and didEndScan puts up the buttons after a delay; from there either all pages are imported
 * or the shown one goes to the crop editor. m_images owns the pages, while the links between
 * neighbours are weak. m_handover records whether the pages have been given away, and both button
 * handlers check it first. Work sent to the queue carries copies, so it can finish after the
 * viewer has gone.
 */
#include "scanner/ScanView.h"

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/PresetManager.h"

namespace folivan {

using platform::localized;

ScanView::ScanView()
    : PageViewController(TransitionStyle::PageCurl, NavigationOrientation::Horizontal, SpineLocation::Min) {}

platform::DispatchQueue& ScanView::importQueue() {
    static auto* queue = new platform::DispatchQueue("scanned-page-import");
    return *queue;
}

void ScanView::adopt() {
    // Called from viewDidLoad and from scanImage, since either may come first; whichever is second
    // finds the data source set and does nothing.
    if (dataSource()) return;
    auto self = std::static_pointer_cast<ScanView>(shared_from_this());
    setDataSource(self);
    setDelegate(self);
}

void ScanView::viewDidLoad() {
    PageViewController::viewDidLoad();
    adopt();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    view()->setBackgroundColor(platform::Color::darkGray());
}

void ScanView::viewWillAppear(bool animated) {
    PageViewController::viewWillAppear(animated);
    // Back from the crop editor without a save: the pages are still only here.
    if (m_handover == Handover::Cropping) m_handover = Handover::None;
}

std::shared_ptr<ScanImage> ScanView::shownPage() const {
    const auto& shown = viewControllers();
    // The cast also gives null for a shown controller that is not a scanned page, so callers have
    // a single case to test.
    return shown.empty() ? nullptr : std::dynamic_pointer_cast<ScanImage>(shown.front());
}

std::shared_ptr<platform::ViewController> ScanView::viewControllerBefore(platform::PageViewController&,
                                                                         platform::ViewController& page) {
    auto* scan = dynamic_cast<ScanImage*>(&page);
    // Null at the ends of the chain, or for a foreign controller, tells the page view that there
    // is nothing to turn to.
    return scan ? scan->prev() : nullptr;
}

std::shared_ptr<platform::ViewController> ScanView::viewControllerAfter(platform::PageViewController&,
                                                                        platform::ViewController& page) {
    auto* scan = dynamic_cast<ScanImage*>(&page);
    return scan ? scan->next() : nullptr;
}

void ScanView::didFinishAnimating(platform::PageViewController&, bool,
                                  const std::vector<std::shared_ptr<platform::ViewController>>&,
                                  bool completed) {
    // A turn that was begun and let go leaves the same page showing, so the title still holds.
    if (completed) updateTitle();
}

void ScanView::scanImage(const std::shared_ptr<platform::Image>& image, const platform::Value& metadata) {
    adopt();
    auto page = std::make_shared<ScanImage>(image, metadata);
    if (!m_images.empty()) {
        // The links are made before the push, while back() is still the previous page. Both
        // directions are needed, as each data source method follows one of them.
        m_images.back()->setNext(page);
        page->setPrev(m_images.back());
    }
    m_images.push_back(page);
    // Set after the push, so indices start at 1: the third page gets 3, as the title shows it.
    page->setIndex(static_cast<int>(m_images.size()));
    // Only the first page is put on screen here. Later ones lengthen the chain and raise the
    // total, so a reader on page 1 sees "1 of 3" when the third arrives.
    if (m_images.size() == 1) {
        setViewControllers({ page }, NavigationDirection::Forward, false);
        showScanning();
    }
    updateTitle();
}

// Until "Done" comes, a spinner where it will stand says that the scanner is still at work and more pages
// may follow.
void ScanView::showScanning() {
    auto spinner =
        std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
    spinner->setFrame({ 0, 0, 30, 30 });
    spinner->setAccessibilityLabel(localized("Scanning"));
    spinner->startAnimating();
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(spinner));
    refreshBarsIfShown();
}

void ScanView::updateTitle() {
    auto page = shownPage();
    const int shown = page ? page->index() : 0;
    setTitle(platform::format(localized("%d of %d"), shown, static_cast<int>(m_images.size())));
    refreshBarsIfShown();
}

void ScanView::refreshBarsIfShown() {
    // While another screen is on top the bars show that screen's items, so they are left alone.
    if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->refreshBars();
}

void ScanView::didEndScan(bool doCrop, unsigned dpi) {
    m_doCrop = doCrop;
    m_dpi = dpi;
    std::weak_ptr<ScanView> weak = std::static_pointer_cast<ScanView>(shared_from_this());
    // The block reads nothing itself: makeButtons looks at m_doCrop when the delay is over. The
    // weak pointer lets a viewer closed in the meantime go.
    platform::DispatchQueue::main().after(buttonDelaySeconds, [weak] {
        if (auto viewer = weak.lock()) viewer->makeButtons();
    });
}

void ScanView::makeButtons() {
    // The viewer's navigation item holds these buttons, so a strong capture in their actions would
    // make a cycle and keep the viewer alive.
    std::weak_ptr<ScanView> weak = std::static_pointer_cast<ScanView>(shared_from_this());
    auto done = std::make_shared<platform::BarButtonItem>(
        localized("Done"), platform::BarButtonItem::Style::Plain, [weak](platform::BarButtonItem&) {
            if (auto viewer = weak.lock()) viewer->nextButtonTouched();
        });
    std::vector<std::shared_ptr<platform::BarButtonItem>> items{ done };
    // Cropping works on one picture, so a scan of two pages gets no "Crop" even where cropping is
    // allowed.
    if (m_doCrop && m_images.size() == 1) {
        items.push_back(std::make_shared<platform::BarButtonItem>(
            localized("Crop"), platform::BarButtonItem::Style::Plain, [weak](platform::BarButtonItem&) {
                if (auto viewer = weak.lock()) viewer->cropButtonTouched();
            }));
    }
    navigationItem().setRightBarButtonItems(items);
    refreshBarsIfShown();
}

void ScanView::nextButtonTouched() {
    // A second tap while the viewer is going would import every page again.
    if (m_handover != Handover::None) return;
    m_handover = Handover::Imported;
    // Only each page's kept JPEG and its metadata go to the import queue: the pages are view controllers,
    // and held there the last of them would end on that thread once the viewer has gone.
    std::vector<std::pair<std::vector<std::uint8_t>, platform::Value>> pages;
    pages.reserve(m_images.size());
    for (const auto& page : m_images) pages.emplace_back(page->data(), page->metadata());
    // Everything the block needs is copied into locals, because it may run after the viewer is
    // gone and on another thread than the one that changes the members.
    auto import = m_import;
    const std::string uuid = m_documentUUID;
    const float dpi = static_cast<float>(m_dpi);
    const bool convert = m_convertImageToNativeFormat;
    // Counts only when there is no target document: the same preset then goes with each page and
    // is asked for its automatic target after the import. With a document UUID the pages are sent
    // without a preset.
    auto preset = PresetBase::make<DocumentPreset>();
    importQueue().async([pages, import, uuid, dpi, convert, preset] {
        import->setDefPreset(nullptr);
        import->setMultipageImport(true);
        import->setDpi(dpi);
        if (!uuid.empty()) import->setDocumentUUID(uuid);
        for (const auto& [jpeg, metadata] : pages) {
            // Pages are decoded one at a time, so a long scan does not hold all its full pictures
            // at once. One that cannot be decoded is left out and the rest still go in.
            auto image = ScanImage::decode(jpeg);
            if (!image) continue;
            if (convert) image = convertUIImage(image);
            import->importImage(image, metadata, uuid.empty() ? preset : nullptr);
        }
        // Read here, still on the serial queue, so that the next scan's import cannot have begun
        // and changed it.
        const std::string last = import->getLastUUID();
        platform::DispatchQueue::main().async([uuid, preset, last] {
            // The destination of the category the pages went into.
            std::shared_ptr<PresetBase> category = preset;
            auto document = DocumentStore::documentForUUIDInAnyStore(last);
            if (!uuid.empty())
                category = document
                               ? PresetManager::instance().presetForCategoryUUID(document->categoryUUID())
                               : nullptr;
            // Without a category, an automatic target or a document, nothing is uploaded.
            auto target = category ? category->automaticTarget() : nullptr;
            if (!target || !document) return;
            document->uploadTo(target);
            document->commit();
        });
    });
    // The viewer goes back at once and does not wait for the import. The home screen is held
    // weakly; if it no longer exists, no pop takes place.
    if (auto navigation = navigationController(); navigation && homeController())
        navigation->popToViewController(homeController().get(), true);
}

void ScanView::cropButtonTouched() {
    auto page = shownPage();
    if (!page || m_handover != Handover::None) return;
    // Decoded before m_handover is set, so a picture that fails to decode leaves both buttons
    // working.
    auto decoded = page->image();
    if (!decoded) return;
    m_handover = Handover::Cropping;
    // Scale 1 and an upright orientation make one point equal one pixel: a bitmap 2480 pixels wide
    // becomes an image 2480 points wide.
    auto image = std::make_shared<platform::Image>(decoded->bitmap(), 1.0, platform::Image::Up);
    auto import = m_import;
    const std::string uuid = m_documentUUID;
    const float dpi = static_cast<float>(m_dpi);
    if (m_convertImageToNativeFormat) image = convertUIImage(image);
    // Both screens are held weakly while the block waits its turn, which can take as long as the
    // import ahead of it.
    std::weak_ptr<platform::NavigationController> navigation = navigationController();
    std::weak_ptr<platform::ViewController> home = m_homeController;
    const platform::Value metadata = page->metadata();
    // Through the import queue, so that an import of an earlier scan still running keeps its settings.
    importQueue().async([import, uuid, dpi, image, navigation, home, metadata] {
        import->setDefPreset(nullptr);
        import->setLetImageImportUpload(true);
        import->setMultipageImport(false);
        import->setDpi(dpi);
        import->setDocumentUUID(uuid);
        // The settings are made on the queue, but pushing a screen belongs on the main thread, so
        // this second step follows once they are in place.
        platform::DispatchQueue::main().async([import, image, navigation, home, metadata] {
            auto shownOn = navigation.lock();
            if (!shownOn) return;
            import->push(shownOn, image, metadata);
            import->setHomeController(home.lock());
        });
    });
}

std::shared_ptr<platform::Image> ScanView::convertUIImage(const std::shared_ptr<platform::Image>& image) {
    if (!image) return nullptr;
    const platform::Size size = image->size();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    // Fractions were cut off above, so a side of 0.5 counts as 0. Such an image has no whole pixel
    // to draw into and comes back unchanged.
    if (width <= 0 || height <= 0) return image;
    // Our contexts already have y pointing down, so drawing the image as shown gives the upright copy.
    return platform::BitmapContext::render(width, height, [&](platform::BitmapContext& context) {
        context.drawImage(*image, platform::Rect(0, 0, width, height));
    });
}

}  // namespace folivan
