#include "capture/ImageImport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "capture/CaptureSettingsController.h"
#include "capture/CategoryMenuController.h"
#include "capture/StillCameraPicker.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "imaging/CornerFinderV2.h"
#include "imaging/kes_image_convert.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/BundleImage.h"
#include "storage/AutodetectPreset.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PageTakeBack.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {

namespace {

// The platform's point-to-string form: "{x, y}", each number in its shortest exact spelling.
std::string pointString(platform::Point point) {
    auto number = [](double value) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    };
    return "{" + number(point.x) + ", " + number(point.y) + "}";
}

float distance(platform::Point a, platform::Point b) {
    return std::hypot(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y));
}

// The page outline of an image as the editor shows it: the image turned by a quarter.
std::shared_ptr<Tetragon> detectCorners(const platform::Image& image) {
    const platform::Size size = image.size();
    kes_image_struct* record = kes_image_from_uiimage_rect(image, { { 0, 0 }, size }, 1);
    if (!record) return nullptr;
    std::shared_ptr<Tetragon> corners;
    if (auto finder = CornerFinderV2::newWithImage(record)) corners = finder->computeCorners();
    kes_image_release(record);
    return corners;
}

}  // namespace

std::shared_ptr<ImageImport> ImageImport::instance() {
    static std::once_flag once;
    static std::shared_ptr<ImageImport> shared;
    std::call_once(once, [] { shared.reset(new ImageImport()); });
    return shared;
}

void ImageImport::setMultipageImport(bool multipage) {
    m_documentUUID.clear();
    m_multipageImport = multipage;
}

void ImageImport::setDocumentUUID(const std::string& uuid) {
    if (uuid.empty()) {
        m_documentUUID.clear();
        return;
    }
    setMultipageImport(true);
    m_documentUUID = uuid;
    KES_LOG("Importing more documents to lastUUID: %@", uuid);
}

void ImageImport::dropRun() {
    ++m_runNumber;
    if (tvc) {
        tvc->dismiss(false);
        tvc->removeFromParentViewController();
    }
    tvc = nullptr;
    m_previewFrame = nullptr;
    m_scaledImage = nullptr;
    m_chosenImage = nullptr;
    m_previewImage = nullptr;
    m_chosenMetadata = platform::Value();
    m_cornerButton = nullptr;
    m_spinner = nullptr;
    m_previewFrameContext = false;
}

void ImageImport::push(const std::shared_ptr<platform::NavigationController>& navigation,
                       const std::shared_ptr<platform::Image>& image, const platform::Value& metadata) {
    // A camera run ends without cleanup (the camera lets go of the delegate first): what it left goes
    // here, so every run starts with its own editor, detection and button.
    dropRun();
    m_wasSaved = false;
    m_navigationController = navigation;
    if (!navigation) return;
    if (auto* visible = navigation->visibleViewController()) m_homeController = visible->weak_from_this();
    m_previewFrame = std::make_shared<GLPreviewView>();
    m_previewFrame->setFrame(navigation->view()->frame());
    m_previewFrame->setDelegate(weak_from_this());
    navigation->setDelegate(weak_from_this());
    m_chosenMetadata = metadata;
    setImage(image);
    m_previewFrame->setCorners(nullptr);
    // A large photo takes a while to be detected and drawn: the editor says it is at work meanwhile.
    m_spinner =
        std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::WhiteLarge);
    m_spinner->setFrame(
        { m_previewFrame->bounds().width() / 2 - 18, m_previewFrame->bounds().height() / 2 - 18, 36, 36 });
    m_spinner->setAutoresizingMask(platform::View::FlexibleLeftMargin | platform::View::FlexibleRightMargin |
                                   platform::View::FlexibleTopMargin | platform::View::FlexibleBottomMargin);
    m_previewFrame->addSubview(m_spinner);
    m_spinner->startAnimating();
    navigation->pushViewController(m_previewFrame->viewController(), true);
}

void ImageImport::setImage(const std::shared_ptr<platform::Image>& image) {
    m_chosenImage = image;
    m_scaledImage = nullptr;
    m_previewImage = image;
    if (image && m_previewFrame) {
        const platform::Size shown = image->size(), editor = m_previewFrame->bounds().size;
        const float d = static_cast<float>(shown.width) / static_cast<float>(shown.height) -
                        static_cast<float>(editor.width) / static_cast<float>(editor.height);
        if (d > 1.0f) {
            KES_LOG("scaled aspect: %f", d);
            // The same pixels, fewer points; the orientation stays, so the copy shows as the image does.
            m_scaledImage = std::make_shared<platform::Image>(image->bitmap(), image->scale() * d,
                                                              image->imageOrientation());
            m_previewImage = m_scaledImage;
        }
    }
    updatePreview();
}

void ImageImport::updatePreview() {
    if (!m_previewFrame || !m_previewFrameContext) return;
    std::weak_ptr<GLPreviewView> weakPreview = m_previewFrame;
    auto image = m_previewImage;
    auto home = homeController();
    // The camera's stills fill the editor as the viewfinder did; other pictures are fitted whole.
    const bool fit = !home || !isCameraScreen(*home);
    platform::DispatchQueue::main().async([weakPreview, image, fit] {
        auto preview = weakPreview.lock();
        if (!preview || !image) return;
        preview->setUseAspectFit(fit);
        const platform::Size size = image->size();
        preview->updateWithUIImage(image, static_cast<float>(size.height), static_cast<float>(size.width));
    });
}

bool ImageImport::isCameraScreen(const platform::ViewController& screen) {
    return dynamic_cast<const StillCameraPicker*>(&screen) != nullptr;
}

void ImageImport::resetForTesting() {
    cleanup();
    m_multipageImport = false;
    m_documentUUID.clear();
    m_letImageImportUpload = false;
    m_dpi = 0;
    m_waitingForLibrary = false;
    m_homeController.reset();
    m_navigationController.reset();
}

bool ImageImport::showsEditor(const platform::ViewController& shown) const {
    // The view's own link: asking the editor for its controller would make one once it is gone.
    return m_previewFrame && m_previewFrame->platform::View::viewController() == &shown;
}

void ImageImport::willShowViewController(platform::NavigationController& navigation,
                                         platform::ViewController& shown, bool animated) {
    navigation.setNavigationBarHidden(false, animated);
    if (auto top = navigation.topViewController(); top && top->isViewLoaded())
        shown.setContentSizeForViewInPopover(top->view()->frame().size);
    if (!showsEditor(shown)) navigation.setToolbarHidden(true, true);
}

void ImageImport::didShowViewController(platform::NavigationController& navigation,
                                        platform::ViewController& shown, bool animated) {
    auto keep = shared_from_this();
    if (m_previewFrame && &shown == homeController().get()) {
        navigation.setToolbarHidden(true, true);
        cleanup();
        return;
    }
    if (!showsEditor(shown)) {
        navigation.setToolbarHidden(true, true);
        return;
    }
    m_previewFrame->setHandleTouch(true);
    showToolbar(navigation);
    auto& item = shown.navigationItem();
    if (!item.rightBarButtonItem()) {
        std::weak_ptr<ImageImport> weak = weak_from_this();
        item.setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
            platform::localized(m_multipageImport ? "Done" : "Next"), platform::BarButtonItem::Style::Plain,
            [weak](platform::BarButtonItem&) {
                if (auto self = weak.lock()) self->nextButtonTouched();
            }));
        navigation.refreshBars();
    }
    if (!m_previewFrameContext) {
        m_previewFrame->createContext();
        m_previewFrame->setCropEdges(1);
        m_previewFrame->setCorners(nullptr);
        m_previewFrameContext = true;
        // The photo is shown while its corners are sought.
        updatePreview();
        cornerDetect();
    } else if (m_previewFrame->corners()) {
        updatePreview();
    } else if (m_previewFrame->cropEdges() != 0) {
        cornerDetect();
    } else {
        updatePreview();
    }
    (void)animated;
}

void ImageImport::showToolbar(platform::NavigationController& navigation) {
    using Item = platform::BarButtonItem;
    std::weak_ptr<ImageImport> weak = weak_from_this();
    auto space = [] { return std::make_shared<Item>(Item::SystemItem::FlexibleSpace, Item::Action()); };
    auto options = std::make_shared<Item>(platform::BundleImage::named("settings_icon"), Item::Style::Plain,
                                          [weak](Item&) {
                                              if (auto self = weak.lock()) self->optionsButtonTouched();
                                          });
    if (!options->image()) options->setTitle(platform::localized("Options"));
    m_cornerButton = std::make_shared<Item>(platform::BundleImage::named("corner_detect_icon"),
                                            Item::Style::Plain, [weak](Item&) {
                                                if (auto self = weak.lock()) self->cornerButtonTouched();
                                            });
    if (!m_cornerButton->image()) m_cornerButton->setTitle(platform::localized("Detect Corners"));
    m_previewFrame->viewController()->setToolbarItems({ space(), options, space(), m_cornerButton, space() },
                                                      true);
    navigation.setToolbarHidden(false, true);
    navigation.refreshBars();
}

void ImageImport::cornerDetect() {
    if (!m_previewImage || !m_previewFrameContext || !m_previewFrame) return;
    setDetecting(true);
    // The detection works on its own record of the image; its result is applied on the main queue,
    // and only while the run that asked for it is still going.
    const unsigned run = m_runNumber;
    platform::Thread::make([image = m_previewImage, run, self = shared_from_this()] {
        auto corners = detectCorners(*image);
        platform::DispatchQueue::main().async([corners, run, self] {
            if (run != self->m_runNumber || !self->m_previewFrame) return;
            self->m_previewFrame->setCropEdges(1);
            self->m_previewFrame->setCorners(corners);
            self->updatePreview();
            self->setDetecting(false);
        });
    })->start();
}

void ImageImport::setDetecting(bool detecting) {
    // Until its corners are there, the page would be made of the whole photo.
    if (m_cornerButton) m_cornerButton->setEnabled(!detecting);
    if (m_previewFrame) {
        if (auto next = m_previewFrame->viewController()->navigationItem().rightBarButtonItem())
            next->setEnabled(!detecting);
    }
    if (m_spinner) detecting ? m_spinner->startAnimating() : m_spinner->stopAnimating();
}

void ImageImport::cornerButtonTouched() { cornerDetect(); }

void ImageImport::optionsButtonTouched() {
    if (!m_previewFrame) return;
    if (tvc) {
        m_previewFrame->setHandleTouch(true);
        tvc->dismiss(true);
        tvc = nullptr;
        return;
    }
    tvc = std::make_shared<CaptureSettingsController>();
    tvc->setPreview(m_previewFrame);
    tvc->setShouldUpdate(true);
    m_previewFrame->setHandleTouch(false);
    tvc->showFromBottom(*m_previewFrame->viewController());
}

void ImageImport::nextButtonTouched() {
    if (tvc) {
        tvc->dismiss(false);
        tvc = nullptr;
        if (m_previewFrame) m_previewFrame->setHandleTouch(true);
    }
    auto category = defPreset();
    if (!category && !m_multipageImport) {
        auto picker = std::make_shared<CategoryMenuController>();
        picker->setDelegate(std::weak_ptr<CategoryMenuProtocol>(weak_from_this()));
        picker->setUseDeviceSelection(false);
        if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
        return;
    }
    if (!category && !m_documentUUID.empty()) {
        if (auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID))
            category = PresetManager::instance().presetForCategoryUUID(document->categoryUUID());
    }
    setPreset(category);
}

void ImageImport::setPreset(std::shared_ptr<PresetBase> preset) {
    if (preset) KES_LOG("Preset: %@", preset->pluralName());
    // The library is checked and opened in the background at launch: a page made before it is ready
    // waits for it, as a picture taken then does, and the main thread with it only until the wait is over.
    if (!DocumentStore::localInstance()->readinessStepRan()) {
        if (m_waitingForLibrary) return;
        m_waitingForLibrary = true;
        platform::DispatchQueue::global().async([import = shared_from_this(), preset, run = m_chosenImage] {
            DocumentStore::waitForLocalReadiness();
            platform::DispatchQueue::main().async([import, preset, run] {
                import->m_waitingForLibrary = false;
                // Backed out of meanwhile: there is nothing left to save.
                if (import->m_chosenImage == run) import->createPage(preset);
            });
        });
        return;
    }
    createPage(preset);
}

void ImageImport::createPage(const std::shared_ptr<PresetBase>& preset) {
    const bool created = preset && importImage(m_chosenImage, m_chosenMetadata, preset);
    if (!created) {
        // The user stays in the editor with the picture, and may try again or back out.
        m_wasSaved = false;
        showBanner(platform::localized("Page could not be saved"));
        return;
    }
    m_wasSaved = true;
    auto navigation = navigationController();
    auto home = homeController();
    if (navigation && home) navigation->popToViewController(home.get(), true);
}

bool ImageImport::importImage(const std::shared_ptr<platform::Image>& image, const platform::Value&,
                              std::shared_ptr<PresetBase> preset) {
    if (!preset) preset = defPreset();
    if (!preset && !m_documentUUID.empty()) {
        auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
        // Pages for a document deleted meanwhile go into a new one, sized from the picture.
        preset = document ? PresetManager::instance().presetForCategoryUUID(document->categoryUUID())
                          : PresetBase::make<MiscPreset>();
    }
    if (!preset) return false;
    return finishedWithImage(image, preset, m_previewFrame);
}

int ImageImport::snappedRotation(float degrees) {
    const int a = static_cast<int>(degrees) % 360;
    // Half-open intervals, so that 120 and 240 turn (as the gesture plainly meant) rather than fall
    // between two quarter turns.
    const int magnitude = std::abs(a);
    int snapped = 0;
    if (magnitude > 60 && magnitude < 120)
        snapped = 90;
    else if (magnitude >= 120 && magnitude < 240)
        snapped = 180;
    else if (magnitude >= 240)
        snapped = 270;
    return a < 0 ? -snapped : snapped;
}

void ImageImport::glRotation(float degrees, const platform::AffineTransform&) {
    KES_LOG("ROTATION: %f", static_cast<float>(static_cast<int>(degrees) % 360));
    const int snapped = snappedRotation(degrees);
    if (snapped == 0 || !m_chosenImage) return;
    setImage(CloudImageFile::rotateUIImage(m_chosenImage, static_cast<float>(snapped)));
    // The corners stay as they were: with cropping off the page is made of the whole turned picture.
    if (m_previewFrame) m_previewFrame->setCropEdges(0);
}

void ImageImport::cleanup() {
    KES_LOG("--- free previewframe");
    KES_LOG("--- free scaled image");
    KES_LOG("--- free chosen image");
    KES_LOG("--- free chosen metadata");
    KES_LOG("--- free corner button");
    KES_LOG("--- free tvc");
    dropRun();
    m_wasSaved = false;
    m_defPreset.reset();
    m_dpi = 150.0f;
}

std::shared_ptr<Tetragon> ImageImport::cornersInChosenFrame(const GLPreviewView& preview) const {
    auto corners = preview.corners();
    if (!corners || !m_chosenImage || !m_previewImage || m_previewImage == m_chosenImage) return corners;
    // The editor works on the display copy; its corners are brought back to the image's own points.
    const double factor = m_chosenImage->size().width / m_previewImage->size().width;
    auto scaled = std::make_shared<Tetragon>();
    auto scale = [factor](const Npoint& p) {
        return Npoint::pointWithX(static_cast<int>(std::lround(p.x() * factor)),
                                  static_cast<int>(std::lround(p.y() * factor)));
    };
    scaled->setTlCorner(scale(*corners->tlCorner()));
    scaled->setTrCorner(scale(*corners->trCorner()));
    scaled->setBlCorner(scale(*corners->blCorner()));
    scaled->setBrCorner(scale(*corners->brCorner()));
    return scaled;
}

bool ImageImport::finishedWithImage(const std::shared_ptr<platform::Image>& image,
                                    std::shared_ptr<PresetBase> preset,
                                    const std::shared_ptr<GLPreviewView>& preview) {
    if (!image || !preset) return false;
    // The automatic category has no paper size of its own; a page made in it would have no category.
    if (preset->uuid() == AutodetectPreset::classUuid) preset = PresetBase::make<MiscPreset>();
    const platform::Size size = image->size();
    const float W = static_cast<float>(size.width), H = static_cast<float>(size.height);
    const int crop = preview ? preview->cropEdges() : 0;
    std::string cornerString;
    float w = W, h = H;
    auto corners = preview && crop != 0 ? cornersInChosenFrame(*preview) : nullptr;
    if (corners) {
        auto convert = [W](const Npoint& p) {
            return platform::Point{ static_cast<float>(W - static_cast<float>(p.y())),
                                    static_cast<float>(p.x()) };
        };
        const platform::Point bl = convert(*corners->blCorner()), tl = convert(*corners->tlCorner()),
                              br = convert(*corners->brCorner()), tr = convert(*corners->trCorner());
        cornerString = platform::format("%@|%@|%@|%@", pointString(bl), pointString(tl), pointString(br),
                                        pointString(tr));
        w = (distance(bl, tl) + distance(br, tr)) * 0.5f;
        h = (distance(bl, br) + distance(tl, tr)) * 0.5f;
    }
    const float ratio = w / h;
    if (m_dpi == 0) m_dpi = 150;
    KES_LOG("Preset: %@, ratio: %f", preset->description(), ratio);
    if (preset->physicalSize().width == 0 && preset->supportsRatio(ratio, false)) {
        preset = preset->initWithRatio(ratio, false);
        KES_LOG("New preset: %@", preset->description());
    }
    float widthMM, heightMM;
    if (preset->physicalSize().width != 0 && crop != 1) {
        widthMM = preset->physicalSize().width;
        heightMM = preset->physicalSize().height;
    } else {
        KES_LOG("Calculating selected size from dpi value & image size!");
        widthMM = static_cast<float>(static_cast<double>(w / m_dpi) * 25.4);
        heightMM = static_cast<float>(static_cast<double>(h / m_dpi) * 25.4);
    }
    // Laid as the page will be read: w and h run along the page's own edges (the whole picture without
    // corners, after the user's quarter turns), so a paper size is turned to them, never to the picture.
    const bool across = w > h;
    const float longer = std::max(widthMM, heightMM), shorter = std::min(widthMM, heightMM);
    const float first = across ? longer : shorter, second = across ? shorter : longer;
    KES_LOG("Page physical size: %.1f x %.1f", first, second);

    // The direct entry's queue waits here; the editor's run has waited already.
    DocumentStore::waitForLocalReadiness();
    std::shared_ptr<DocumentStore> store;
    if (!m_documentUUID.empty()) {
        auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
        store = document ? document->store() : nullptr;
        if (!store) {
            // Deleted while its pages were being scanned or cropped: they make a new document rather
            // than being lost.
            KES_LOG("Document %@ is gone", m_documentUUID);
            m_documentUUID.clear();
        }
    }
    if (!store) {
        store = DocumentStore::storeForNewDocuments();
        if (Settings::saveToCloud() && !DocumentStore::isCloudReady())
            showBanner(platform::localized("iCloud not ready,\n document saved to device"));
    }
    if (!store) return false;
    KES_LOG("Multipage import is %s", m_multipageImport ? "ON" : "OFF");
    KES_LOG("Last UUID is %@", m_documentUUID);
    std::shared_ptr<Page> page;
    if (m_multipageImport && !m_documentUUID.empty()) {
        KES_LOG("Continuing to documentUUID: %@", m_documentUUID);
        page = store->createNewPageForDocumentUUID(m_documentUUID);
    }
    if (!page) page = store->createNewOrphanPageForCategory(preset->uuid());
    auto document = page ? page->document() : nullptr;
    if (!document) {
        KES_LOG("No page could be made in the store");
        return false;
    }
    m_documentUUID = document->documentUUID();

    page->startAsNewPicture(cornerString);
    page->setSelectedUploadMode(0);
    document->setStateIsReady(false);
    if (preview) {
        page->setSelectedColorMode(preview->color());
        page->setSelectedCropMode(crop == 1 || crop == 2);
        page->setSelectedSharpenMode(preview->sharpen());
        page->setSelectedWhitenMode(static_cast<std::int16_t>(preview->whiten()));
    }
    page->setSelectedSizeDPI(static_cast<double>(m_dpi));
    page->setSelectedSizeName(preset->uuid());
    KES_LOG("Page physical size: %.1f x %.1f", first, second);
    page->setSelectedSizeWidth(first);
    page->setSelectedSizeHeight(second);
    page->recordOriginalImage(image);
    // The page is in the store, with what processing reads of its photo, before its file is written: the
    // save callback looks it up there from the file's thread, and a page it could not find would never be
    // marked saved.
    if (!page->commitSilent()) {
        KES_LOG("The new page could not be saved");
        return false;
    }
    page->saveOriginalImage(image, shared_from_this());
    Settings::incrementStatsCounter(platform::format("scanner_%@", preset->counterName()));
    Settings::incrementScanCount();
    if (m_letImageImportUpload) {
        if (auto target = preset->automaticTarget()) {
            document->uploadTo(target);
            document->commit();
        }
    }
    return true;
}

void ImageImport::cloudFileSaveSuccess(CloudImageFile& file) { originalSaveEnded(file, true); }

void ImageImport::cloudFileSaveFailed(CloudImageFile& file) { originalSaveEnded(file, false); }

void ImageImport::originalSaveEnded(CloudImageFile& file, bool saved) {
    if (saved) {
        if (auto page = DocumentStore::pageForUUIDInAnyStore(file.pageUUID())) {
            page->setStateIsOriginalSaved(true);
            page->commit();
        }
        return;
    }
    const std::string reason = file.saveError();
    KES_LOG("The original of page %@ could not be saved: %@", file.pageUUID(), reason);
    platform::DispatchQueue::main().async([import = shared_from_this(), reason, pageUUID = file.pageUUID()] {
        // A page made later for the same document finds it gone and starts a new one.
        PageTakeBack::takeBack(pageUUID);
        import->m_wasSaved = false;
        showBanner(notSavedMessage(reason));
        // The editor has gone back to the camera, whose question for this picture has no page to act on.
        if (auto home = import->homeController(); home && isCameraScreen(*home))
            static_cast<StillCameraPicker&>(*home).manualCropNotSaved();
    });
}

std::string ImageImport::notSavedMessage(const std::string& reason) {
    return reason.empty() ? platform::localized("Page could not be saved")
                          : platform::format(platform::localized("The page could not be saved: %@"), reason);
}

void ImageImport::showBanner(const std::string& message) {
    platform::DispatchQueue::main().async([message] {
        auto banner = std::make_shared<BannerAlertController>();
        banner->setMessage(message);
        banner->setDuration(3.0);
        banner->displayAnimated(true);
    });
}

}  // namespace folivan
