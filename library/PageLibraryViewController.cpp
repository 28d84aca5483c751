/*
 * Shows the pages of one document as a grid that a curtain of two halves uncovers, both halves
 * carrying a picture of the screen it was opened from. viewWillAppear fetches the picture and
 * starts the list, viewDidAppear parts the halves, and dismiss closes them to the cut again before
 * the screen is popped. m_canClose and m_closing tie these steps together, so that a close waits
 * for the opened curtain and is not started twice. Database notices refresh picture and list in
 * between, and the buttons hand the document on by its identifier.
 */
#include "library/PageLibraryViewController.h"

#include <algorithm>
#include <mutex>

#include "capture/ImportMenu.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "core/Log.h"
#include "export/SendMenu.h"
#include "library/CurtainWidget.h"
#include "library/ImportButton.h"
#include "library/DocumentDetailsViewController.h"
#include "library/MainQueueHop.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "library/ThumbnailScrollSection.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/media/CaptureDevice.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "scanner/ImportScanDevice.h"
#include "scanner/ScanLookup.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/PresetManager.h"

namespace folivan {

using platform::BarButtonItem;
using platform::Rect;

namespace {

constexpr double pageToolbarHeight = 44;
// The textured grey a page grid stands on.
const platform::Color curtainBackground{ 0.36, 0.38, 0.42, 1 };

// The grid above a toolbar along the bottom edge, the screen's two outlets.
std::vector<std::shared_ptr<platform::View>> pageLibraryLayout(const std::any& owner) {
    auto screen = platform::Screen::main();
    platform::Size size = screen ? screen->bounds().size : platform::Size{ 320, 416 };
    auto root = std::make_shared<platform::View>(Rect(0, 0, size.width, size.height));
    root->setBackgroundColor(platform::Color::black());
    auto grid = ThumbnailScroll::make({ 0, 0, size.width, size.height - pageToolbarHeight });
    grid->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
    auto toolbar =
        std::make_shared<platform::Toolbar>(Rect(0, size.height - pageToolbarHeight, size.width, pageToolbarHeight));
    toolbar->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleTopMargin);
    root->addSubview(grid);
    root->addSubview(toolbar);
    // The cast matches the exact pointer type. For another owner it gives null and the views are
    // built without being handed over, so loadView has to pass a PageLibraryViewController
    // pointer.
    if (auto* screenOwner = std::any_cast<PageLibraryViewController*>(&owner)) {
        (*screenOwner)->setThumbScroll(grid);
        (*screenOwner)->setToolBar(toolbar);
    }
    return { root };
}

void registerCurtainLayout() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::InterfaceLayout::registerLayout(PageLibraryViewController::layoutName, pageLibraryLayout);
    });
}

bool isPortrait(platform::InterfaceOrientation orientation) {
    return orientation == platform::InterfaceOrientation::Portrait ||
           orientation == platform::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace

PageLibraryViewController::PageLibraryViewController(PageLibraryNeighbours neighbours)
    : m_neighbours(std::move(neighbours)) {
    KES_LOG("PageLibrary init");
    // The callback holds a bare this, since shared_from_this does not work before the constructor
    // has ended; the destructor therefore has to remove the observer. A notice that comes before
    // the view is loaded does nothing, as both updates return early.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ThreadDatabaseChangeNotification, nullptr,
        [this](const platform::Notification&) { updateViewNotice(); });
}

PageLibraryViewController::~PageLibraryViewController() {
    if (m_thumbScroll) {
        if (auto section = m_thumbScroll->sectionForKey(sectionKey, false))
            for (const auto& key : section->allKeys()) section->removeButtonForUUID(key, true);
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The grid reports picture changes from other threads, so its delegate's last holder may be one of
    // them: the views still go on the main thread.
    if (!platform::Thread::isMainThread() && isViewLoaded()) {
        hopAsync([root = view(), halves = std::vector{ m_upperSlide, m_lowerSlide }, grid = m_thumbScroll,
                  toolbar = m_toolBar, button = m_importButtonView] {});
    }
    KES_LOG("Deallocating PageLibraryView");
}

// Needs a shared_ptr that owns the screen: called from the constructor or the destructor,
// shared_from_this throws.
std::shared_ptr<PageLibraryViewController> PageLibraryViewController::self() {
    return std::static_pointer_cast<PageLibraryViewController>(shared_from_this());
}

void PageLibraryViewController::loadView() {
    registerCurtainLayout();
    auto views = platform::InterfaceLayout::load(layoutName, this);
    setView(views.front());
}

void PageLibraryViewController::viewDidLoad() {
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    m_toolBar->setBarStyle(platform::BarStyle::Black);
    m_thumbScroll->setIsPagesView(true);
    m_thumbScroll->setDelegate(std::weak_ptr<ThumbnailScrollProtocol>(self()));
    navigationItem().setHidesBackButton(true);

    double scale = platform::Screen::main() ? platform::Screen::main()->scale() : 1.0;
    view()->layer().setRasterizationScale(scale);
    view()->setContentScaleFactor(scale);
    view()->layer().setContentsScale(scale);

    // The screen holds the buttons and they hold their handlers, so a shared pointer in a handler
    // would keep the screen alive for good. send turns a member function into a handler that locks
    // the screen for the length of the call.
    std::weak_ptr<PageLibraryViewController> weak = self();
    auto send = [weak](void (PageLibraryViewController::*operation)()) {
        return [weak, operation](BarButtonItem&) {
            if (auto screen = weak.lock()) ((*screen).*operation)();
        };
    };
    m_closeButton =
        std::make_shared<BarButtonItem>(platform::localized("Close"), BarButtonItem::Style::Bordered,
                                        send(&PageLibraryViewController::dismiss));
    navigationItem().setLeftBarButtonItem(m_closeButton);
    m_editButton = std::make_shared<BarButtonItem>(platform::localized("Edit"),
                                                   BarButtonItem::Style::Bordered, [weak](BarButtonItem&) {
                                                       if (auto screen = weak.lock())
                                                           screen->setEditing(!screen->m_editing, true);
                                                   });
    m_openInButton = std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Action,
                                                     send(&PageLibraryViewController::openInTouched));
    m_detailsButton =
        std::make_shared<BarButtonItem>(platform::localized("Details"), BarButtonItem::Style::Bordered,
                                        send(&PageLibraryViewController::detailsTouched));
    navigationItem().setRightBarButtonItems({ m_editButton, m_openInButton, m_detailsButton });

    ImportButton importButton(this, [weak] {
        if (auto screen = weak.lock()) screen->importButtonTouched();
    });
    m_importButtonView = importButton.view;
    m_importIndicator = importButton.indicator;
    m_importButton = importButton.item;

    std::vector<std::shared_ptr<BarButtonItem>> items;
    // Without a camera there is nothing to add pages with but the import.
    if (platform::CaptureDevice::defaultDevice())
        items.push_back(
            std::make_shared<BarButtonItem>(platform::localized("Camera"), BarButtonItem::Style::Bordered,
                                            send(&PageLibraryViewController::cameraButtonTouched)));
    items.push_back(
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::FlexibleSpace, BarButtonItem::Action{}));
    items.push_back(m_importButton);
    m_toolBar->setItems(items);
}

void PageLibraryViewController::viewDidUnload() {
    m_importMenu.reset();
    m_importButton.reset();
    m_importButtonView.reset();
    m_importIndicator.reset();
    m_openInButton.reset();
    m_detailsButton.reset();
}

// The orientation is a parameter because willRotateToInterfaceOrientation asks for the columns of
// the orientation to come, while interfaceOrientation still gives the present one.
void PageLibraryViewController::applyColumns(platform::InterfaceOrientation orientation) {
    bool portrait = isPortrait(orientation);
    if (Device::isIPad()) {
        m_thumbScroll->setNumberOfColumns(portrait ? 3 : 4);
    } else {
        m_thumbScroll->setNumberOfColumns(portrait ? 2 : 3);
    }
}

void PageLibraryViewController::viewWillAppear(bool) {
    // The curtain opens anew once the screen has appeared (back from a page, too): a close before then
    // would be undone by the opening.
    m_canClose = false;
    if (m_closeButton) m_closeButton->setEnabled(false);
    m_thumbScroll->setManualSort(true);
    platform::Application::shared().setStatusBarHidden(false);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
    updateBackdrop();
    updateView(false);
    applyColumns(interfaceOrientation());
}

void PageLibraryViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double) {
    applyColumns(to);
}

void PageLibraryViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    updateBackdrop();
}

void PageLibraryViewController::updateViewNotice() {
    updateBackdrop();
    updateView(true);
}

// ---- The curtain ----

void PageLibraryViewController::updateBackdrop() {
    if (!isViewLoaded()) return;
    KES_LOG("begin update backdrop");
    double width = m_thumbScroll->frame().width();
    std::weak_ptr<PageLibraryViewController> weak = self();
    // The loop runs over the members' addresses, so a missing half is stored in the member itself.
    // New halves have no height: viewDidAppear and dismiss give them their place.
    for (auto* half : { &m_upperSlide, &m_lowerSlide }) {
        if (*half) continue;
        *half = std::make_shared<CurtainWidget>();
        (*half)->setFrame({ 0, 0, width, 0 });
        (*half)->setBackgroundColor(platform::Color::darkGray());
        (*half)->setAccessibilityLabel(half == &m_upperSlide ? "Upper curtain" : "Lower curtain");
        (*half)->addTarget(
            this,
            [weak](platform::Control&, const platform::Event*) {
                if (auto screen = weak.lock()) screen->dismiss();
            },
            platform::TouchUpInside);
        view()->addSubview(*half);
    }
    for (const auto& half : { m_upperSlide, m_lowerSlide }) {
        // Top and height stay as they are, so a save while the curtain is open does not shift the
        // halves.
        Rect frame = half->frame();
        half->setFrame({ frame.x(), frame.y(), width, frame.height() });
    }
    m_upperSlide->setNeedsLayout();
    m_lowerSlide->layoutIfNeeded();
    KES_LOG("fetch backdrop image");
    std::shared_ptr<const platform::Image> picture;
    if (auto library = delegate()) picture = library->backdropImage(interfaceOrientation());
    m_upperSlide->setImage(picture);
    m_lowerSlide->setImage(picture);
    KES_LOG("backdrop update done");
}

// Gives the cut in points from the top of the view. The value -1.0 is a marker for a document that
// is not shown and is used without a delegate as well: a view 800 high is then cut at 400. Other
// values pass unchanged, also negative ones or ones beyond the height, so the callers have to
// handle cuts outside the view.
double PageLibraryViewController::curtainCut(double viewHeight) const {
    auto library = delegate();
    double cut = library ? library->curtainBoundary(m_documentUUID) : -1.0;
    return cut == -1.0 ? viewHeight / 2 : cut;
}

void PageLibraryViewController::viewDidAppear(bool animated) {
    if (!m_upperSlide) updateBackdrop();
    Rect bounds = view()->bounds();
    const double vx = bounds.x(), vw = bounds.width(), vh = bounds.height();
    auto navigation = navigationController();
    const double nh = navigation ? navigation->navigationBar().bounds().height() : 0;
    const double th = m_toolBar->bounds().height();
    const Rect toolbarFrame = m_toolBar->frame();

    m_upperSlide->setContentMode(platform::ContentMode::Top);
    m_lowerSlide->setContentMode(platform::ContentMode::Bottom);
    m_thumbScroll->setClipsToBounds(true);

    // d is the distance from the top to the cut and l the rest below it; l is negative when the
    // cut lies below the view.
    const double d = curtainCut(vh);
    const double l = vh - d;
    Rect toolbarTarget = toolbarFrame;
    // Without an animated appearance the parts are first put in the closed state: the halves meet
    // at the cut, the grid is 1 point high and the toolbar lies below the bottom edge. The
    // toolbar's target is then computed from the view's height instead of its present frame.
    if (!animated) {
        m_lowerSlide->setFrame({ vx, d, vw, l });
        m_upperSlide->setFrame({ vx, 0, vw, d });
        m_thumbScroll->setFrame({ 0, d, vw, 1 });
        m_toolBar->setFrame({ toolbarFrame.x(), vh, toolbarFrame.width(), toolbarFrame.height() });
        toolbarTarget = { toolbarFrame.x(), vh - th, toolbarFrame.width(), toolbarFrame.height() };
    }

    // The grid takes three quarters of the view, centred below the bar; the halves move off it, each by at
    // least 100 points so that a cut near an edge still uncovers the grid.
    const double gridHeight = 0.75 * vh;
    // With a view 1000 high, a bar of 44 and the cut at 400, the grid reaches from 103 to 853. The
    // shift is -297, so the upper half ends at -297 + 400 = 103 and the lower one starts at 853:
    // both stop at the grid's edges.
    const double gridTop = (vh - gridHeight - nh) / 2;
    double shift = gridTop - d;
    double lowerTop = gridHeight + gridTop;
    double upperHeight = d;
    // The cut lies above the grid's top. In the same view a cut at 50 gives a shift of 53, which
    // is raised to 100: the upper height becomes -100 and the lower top 753. A cut at -50 keeps
    // its shift of 153, with -153 and 700.
    if (shift > 0) {
        if (shift > 100) {
            upperHeight = -shift;
        } else {
            upperHeight = -100;
            shift = 100;
        }
        lowerTop -= shift;
    }
    double lowerHeight = l, margin = 0;
    // The cut lies near or below the bottom edge. At 950, l is 50: the lower half is 100 high and
    // the margin puts the upper top at -747 instead of -847. At 1050, l is -50: the lower top
    // becomes 803, and height and margin are both 150.
    if (l < 0) {
        lowerTop += l;
        lowerHeight = 100 - l;
        margin = 100 - l;
    } else if (l < 100) {
        lowerHeight = 100;
        margin = 100;
    }
    const double upperTop = shift + margin;

    m_thumbScroll->setBackgroundColor(curtainBackground);
    view()->bringSubviewToFront(m_thumbScroll.get());
    view()->bringSubviewToFront(m_toolBar.get());
    // The lookup may have found devices before this screen became its delegate, so the present
    // list is taken over at once.
    if (auto& lookup = m_neighbours.scanLookup) {
        lookup->setDelegate(std::weak_ptr<ScanLookupProtocol>(self()));
        updateDevices(lookup->devices());
    }
    m_canClose = false;
    m_closing = false;
    m_closeButton->setEnabled(false);
    m_thumbScroll->setShadow();

    std::weak_ptr<PageLibraryViewController> weak = self();
    // The first block captures local variables by reference and so has to run before this method
    // returns. The second runs at the end of the animation and holds the screen weakly, as it may
    // be gone by then.
    platform::Animation::animate(
        curtainSeconds,
        [&] {
            m_lowerSlide->setFrame({ vx, lowerTop, vw, lowerHeight });
            m_upperSlide->setFrame({ vx, upperTop, vw, upperHeight });
            m_thumbScroll->setFrame({ 0, gridTop, vw, gridHeight });
            m_toolBar->setFrame(toolbarTarget);
        },
        [weak](bool) {
            auto screen = weak.lock();
            if (!screen || screen->m_closing) return;
            screen->m_thumbScroll->setClipsToBounds(false);
            screen->m_canClose = true;
            screen->m_closeButton->setEnabled(true);
        });
}

// Runs the curtain backwards. Picture and cut are fetched anew, because the screen below may have
// changed since the opening, and the pop waits for the end of the animation.
void PageLibraryViewController::dismiss() {
    // A second close while the curtain is closing would pop the screen below as well.
    if (!m_canClose || m_closing) return;
    m_closing = true;
    m_thumbScroll->cancelAllOpens();
    updateBackdrop();
    // Takes back the document and page count that cameraButtonTouched set, so the camera no longer
    // refers to this document.
    if (auto camera = m_cameraPicker.lock()) {
        camera->setLastDocumentUUID(std::nullopt);
        camera->setMultipageCount(0);
    }
    dismissPopover(true);
    m_closeButton->setEnabled(false);
    view()->setBackgroundColor({ 1, 0, 0, 1 });

    Rect bounds = view()->bounds();
    const double vx = bounds.x(), vw = bounds.width(), vh = bounds.height();
    const Rect toolbarFrame = m_toolBar->frame();
    const double d = curtainCut(vh);
    const double l = vh - d;
    // Each half closes to the cut, keeping at least 100 points of picture when the cut is near its edge.
    double upperTop = 0, upperHeight = d;
    // In a view 1000 high a cut at 50 gives the upper half top 100 and height -100, a cut at -150
    // top 150 and height -150. From 100 on it keeps top 0 and the cut as its height.
    if (d < -100) {
        upperTop = -d;
    } else if (d < 100) {
        upperTop = 100;
        upperHeight = -100;
    }
    double lowerTop = d, lowerHeight = l;
    // At the bottom, a cut at 950 leaves l at 50, so the lower half starts at 900 with a height of
    // 150. With l at 0 or less its top stays at the cut and its height is -100.
    if (l <= 0) {
        lowerHeight = -100;
    } else if (l < 100) {
        lowerTop = d - l;
        lowerHeight = l + 100;
    }

    // The last one brought forward lies on top, so the grid shrinks to its line in front of the
    // closing halves.
    view()->bringSubviewToFront(m_upperSlide.get());
    view()->bringSubviewToFront(m_lowerSlide.get());
    view()->bringSubviewToFront(m_thumbScroll.get());
    view()->bringSubviewToFront(m_toolBar.get());
    std::weak_ptr<PageLibraryViewController> weak = self();
    platform::Animation::animate(
        curtainSeconds,
        [&] {
            m_lowerSlide->setFrame({ vx, lowerTop, vw, lowerHeight });
            m_upperSlide->setFrame({ vx, upperTop, vw, upperHeight });
            m_thumbScroll->setFrame({ 0, d, vw, 1 });
            m_toolBar->setFrame({ toolbarFrame.x(), vh, toolbarFrame.width(), toolbarFrame.height() });
        },
        [weak](bool) {
            // The pop is put off to a later turn of the main queue, out of the animation's own
            // callback. By then the screen may no longer be on top, and a pop would take away
            // another one. It is not animated, as the closed halves already stand for the screen
            // below.
            platform::DispatchQueue::main().async([weak] {
                auto screen = weak.lock();
                if (!screen) return;
                auto navigation = screen->navigationController();
                if (navigation && navigation->topViewController() == screen)
                    navigation->popViewController(false);
            });
        });
}

// ---- Buttons ----

void PageLibraryViewController::editStart() {
    if (!m_editing) setEditing(true, true);
}

// m_editing also decides what taps do: pages open only while it is false, and the delete sheet
// comes only while it is true. The checks allow a call before the view is loaded.
void PageLibraryViewController::setEditing(bool editing, bool animated) {
    m_editing = editing;
    if (m_thumbScroll) m_thumbScroll->setEditing(editing, animated);
    if (m_editButton) {
        m_editButton->setTitle(platform::localized(editing ? "Done" : "Edit"));
        m_editButton->setStyle(editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Bordered);
    }
}

void PageLibraryViewController::dismissPopover(bool animated) {
    if (!m_popover) return;
    m_popover->dismissPopover(animated);
    m_popover.reset();
}

void PageLibraryViewController::presentInBlackNavigation(
    const std::shared_ptr<platform::ViewController>& screen) {
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
    navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

void PageLibraryViewController::openInTouched() {
    dismissPopover(true);
    auto menu = std::make_shared<SendMenu>();
    menu->setDocumentUUID(m_documentUUID);
    menu->setParentButton(m_openInButton);
    presentInBlackNavigation(menu);
}

void PageLibraryViewController::detailsTouched() {
    if (m_popover) {
        dismissPopover(true);
        return;
    }
    auto details = DocumentDetailsViewController::withDocumentUUID(m_documentUUID);
    if (Device::isIPad()) {
        auto navigation = std::make_shared<platform::NavigationController>(details);
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
        m_popover = std::make_shared<platform::PopoverController>(navigation);
        m_popover->setDelegate(std::weak_ptr<platform::PopoverControllerDelegate>(self()));
        m_popover->presentFromBarButtonItem(*m_detailsButton, platform::PopoverController::Any, true);
    } else if (auto navigation = navigationController()) {
        navigation->pushViewController(details, true);
    }
}

void PageLibraryViewController::cameraButtonTouched() {
    auto camera = m_cameraPicker.lock();
    auto navigation = navigationController();
    // Whatever can be missing is checked before the camera is touched, so a failed lookup leaves
    // its settings as they were.
    if (!camera || !navigation) return;
    auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
    if (!document) return;
    camera->setOpenedFromMultipageDocument(true);
    camera->setMultipageCount(static_cast<int>(document->pages().size()));
    camera->setCurrentPreset(PresetManager::instance().presetForCategoryUUID(document->categoryUUID()));
    camera->setLastDocumentUUID(m_documentUUID);
    if (Device::isIPad()) {
        navigation->pushViewController(camera, true);
    } else {
        navigation->popToRootViewController(true);
    }
}

void PageLibraryViewController::importButtonTouched() {
    // Kept as a member so that updateDevices can pass on scanners found while the menu is open.
    m_importMenu = std::make_shared<ImportMenu>(platform::TableView::Style::Grouped);
    m_importMenu->setDocumentUUID(m_documentUUID);
    if (auto& lookup = m_neighbours.scanLookup)
        m_importMenu->setScanDevices(ImportScanDevice::importScanners(lookup->devices()));
    presentInBlackNavigation(m_importMenu);
}

// Either part may be missing, before the first import tap or after the view is unloaded. The
// indicator shows as long as at least one device is found.
void PageLibraryViewController::updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) {
    if (m_importMenu) m_importMenu->setScanDevices(ImportScanDevice::importScanners(devices));
    if (m_importIndicator) m_importIndicator->setHidden(devices.empty());
}

void PageLibraryViewController::viewWillDisappear(bool) { dismissPopover(false); }

void PageLibraryViewController::viewDidDisappear(bool) {
    // Another screen may have become the lookup's delegate by now, so the place is given up only
    // while this screen still holds it.
    if (auto& lookup = m_neighbours.scanLookup; lookup && lookup->delegate().get() == this)
        lookup->setDelegate({});
}

}  // namespace folivan
