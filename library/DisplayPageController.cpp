/*
 * Shows one page's processed picture in a zooming scroll view, where it can be turned by quarters
 * and its search hits are underlined. updatePageData is the centre: it looks the page up by UUID,
 * sets the turn and opens the image file. The file's reports hop to the main thread and are
 * dropped if that file is no longer held; calculateZoomSizeAnimated then fits the picture. A
 * finished turn is stored as an orientation code, and a background queue writes the thumbnail. The
 * zoom, scroll and turn handlers share flags that keep them from disturbing one another.
 */
#include "library/DisplayPageController.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "core/Log.h"
#include "library/DocumentDetailsViewController.h"
#include "library/MainQueueHop.h"
#include "library/SearchWord.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/UbiquityContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "storage/CharBox.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"

namespace folivan {

using namespace platform;

namespace {

// Hears the end of one file's save, whichever way it went.
class SaveWaiter : public CloudFileChangeProtocol {
public:
    void cloudFileSaveSuccess(CloudImageFile&) override { finish(); }
    void cloudFileSaveFailed(CloudImageFile&) override { finish(); }
    // An end reported before the wait starts is not lost, because m_done stays set and the
    // predicate is tested first; it also covers spurious wake-ups. m_done is not cleared again, so
    // a waiter serves one save.
    void wait() {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_done; });
    }

private:
    void finish() {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_ended.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
};

constexpr double iconSize = 32;
constexpr double iconAlpha = 0.8;
// Measured in the picture's own units, so the underline grows and shrinks with the zoom.
constexpr double barHeight = 4;
// What shows around a page that does not fill the screen.
const Color underPageBackground{ 0.35, 0.37, 0.41, 1 };

// The turn being followed, shared by every viewer of the process (one page turns at a time). Main thread.
struct RotationState {
    // The scroll view's transform before the turn. The fingers' angle is applied on top of it
    // while turning, and the final quarter turn as well.
    AffineTransform reference;
    // Degrees at the latest Changed step. The end of the gesture snaps by this value, which is
    // fresh whenever m_isRotating is set, as both are set in that step.
    float lastRotation{ 0 };
    // The zoom limits to put back afterwards, since both are forced to 1.0 while the page turns.
    double savedMinimumZoom{ 1 };
    double savedMaximumZoom{ 1 };
};

RotationState& rotationState() {
    static RotationState state;
    return state;
}

std::mutex g_sendMenuMutex;
DisplayPageController::SendMenuMaker g_sendMenuMaker;

// Returns a copy, so the caller runs the maker without holding the mutex.
DisplayPageController::SendMenuMaker sendMenuMaker() {
    std::lock_guard lock(g_sendMenuMutex);
    return g_sendMenuMaker;
}

std::vector<std::shared_ptr<View>> displayPageLayout(const std::any& owner) {
    auto screen = Screen::main();
    Rect bounds = screen ? screen->bounds() : Rect(0, 0, 320, 460);
    auto view = std::make_shared<View>(Rect(0, 0, bounds.width(), bounds.height()));
    view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    auto scroll = std::make_shared<ScrollView>(view->bounds());
    scroll->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    scroll->setAccessibilityLabel("Page");
    auto imageView = std::make_shared<ImageView>(Rect(0, 0, 0, 0));
    scroll->addSubview(imageView);
    view->addSubview(scroll);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::WhiteLarge);
    spinner->setCentre(view->bounds().centre());
    spinner->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin |
                                 View::FlexibleTopMargin | View::FlexibleBottomMargin);
    spinner->startAnimating();
    view->addSubview(spinner);
    auto toolBar = std::make_shared<Toolbar>(Rect(0, bounds.height() - 44, bounds.width(), 44));
    toolBar->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    view->addSubview(toolBar);
    // The cast succeeds only for exactly DisplayPageController*, which is what loadView passes.
    // With another pointer type the views would still be built but not handed over, and
    // viewDidLoad uses them without a null check.
    if (auto* controller = std::any_cast<DisplayPageController*>(&owner)) {
        (*controller)->setScroll(scroll);
        (*controller)->setImageView(imageView);
        (*controller)->setActivityIndicator(spinner);
        (*controller)->setToolBar(toolBar);
    }
    return { view };
}

void registerLayout() {
    static std::once_flag once;
    std::call_once(
        once, [] { InterfaceLayout::registerLayout(DisplayPageController::layoutName, displayPageLayout); });
}

// A point of the picture turned by orientation, back in the unturned picture of size picture.
Point unturn(Point p, Size picture, int orientation) {
    // The turned picture has its sides swapped for 1 and 3. With a picture 600 wide and 800 high
    // at orientation 1, the turned point (100, 50) lies 50 below the top, which was the right
    // edge, so it comes back as (600 - 50, 100) = (550, 100). At orientation 3 the same point
    // gives (50, 800 - 100) = (50, 700).
    switch (orientation) {
        case 1:
            return { picture.width - p.y, p.x };
        case 2:
            return { picture.width - p.x, picture.height - p.y };
        case 3:
            return { p.y, picture.height - p.x };
        default:
            return p;
    }
}

bool swapsSides(int orientation) { return orientation == 1 || orientation == 3; }

}  // namespace

void DisplayPageController::setSendMenuMaker(SendMenuMaker maker) {
    std::lock_guard lock(g_sendMenuMutex);
    g_sendMenuMaker = std::move(maker);
}

// Degrees, positive clockwise on screen. The codes must stay the inverse of those chosen in
// rotation(): 90 is stored as 3, 180 as 2 and 270, the same as -90, as 1.
double DisplayPageController::turnForOrientation(int orientation) {
    switch (orientation) {
        case 1:
            return -90;
        case 2:
            return 180;
        case 3:
            return 90;
        default:
            return 0;
    }
}

// The bars are returned in the coordinates of the unturned picture, because they become subviews
// of the image view and turn along with it. Boxes are measured in the picture as it was
// recognised, with y counted up from the bottom, hence the two conversions below.
std::vector<Rect> DisplayPageController::hitBars(const std::vector<std::shared_ptr<CharBox>>& boxes,
                                                 Size picture, int orientation, Size ocrSize) {
    Size turned = swapsSides(orientation) ? Size{ picture.height, picture.width } : picture;
    // Boxes of a recognition at another orientation (or of another picture) would mark the wrong words.
    if (ocrSize != turned) return {};
    std::vector<Rect> bars;
    for (const auto& box : boxes) {
        if (!box || box->isWhiteSpace()) continue;
        // An underline resting on the match's bottom edge, in the turned picture with y down.
        Rect bar(box->x1(), turned.height - box->y1() - barHeight, box->x2() - box->x1(), barHeight);
        // Opposite corners are brought back and then sorted, since a turn changes which of them is
        // top left. For a 600 by 800 picture at orientation 1, a box with x1 = 100, x2 = 200, y1 =
        // 50 has its bar at (100, 546), 100 wide and 4 high. The corners become (54, 100) and (50,
        // 200), so the result is an upright strip at (50, 100), 4 wide and 100 high.
        Point a = unturn(bar.origin, picture, orientation);
        Point b = unturn({ bar.maxX(), bar.maxY() }, picture, orientation);
        bars.push_back(
            Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)));
    }
    return bars;
}

DisplayPageController::DisplayPageController() {
    // A notice can arrive before the view is loaded; updatePageData then returns at once, and
    // viewDidLoad reads the page later.
    NotificationCenter::defaultCenter().addObserver(this, ThreadDatabaseChangeNotification, nullptr,
                                                    [this](const Notification&) { updatePageData(); });
}

DisplayPageController::~DisplayPageController() {
    KES_LOG("Deallocating DisplayPageController");
    // The observer's block holds a bare this, so it has to be gone before the members are.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_image) m_image->setDelegate(std::weak_ptr<CloudFileChangeProtocol>());
    // The last hold on the controller may be its page file's report, on the file thread: the views are
    // let go of on the main thread.
    hopAsync([view = isViewLoaded() ? view() : nullptr, rotator = m_rotator, tapper = m_tapper,
              icons = std::move(m_serviceIcons)] {
        if (view && rotator) view->removeGestureRecognizer(rotator.get());
        if (view && tapper) view->removeGestureRecognizer(tapper.get());
        for (const auto& icon : icons) icon->removeFromSuperview();
    });
}

std::shared_ptr<DisplayPageController> DisplayPageController::self() {
    return std::static_pointer_cast<DisplayPageController>(shared_from_this());
}

void DisplayPageController::onMain(std::function<void(DisplayPageController&)> block) {
    // A weak hold lets the controller go while a block is queued, and the block is then dropped.
    // Otherwise the locked pointer keeps the controller alive until the block returns.
    std::weak_ptr<ViewController> weak = weak_from_this();
    hopAsync([weak, block = std::move(block)] {
        if (auto self = std::static_pointer_cast<DisplayPageController>(weak.lock())) block(*self);
    });
}

// m_image has no lock of its own, so the file reports ask this inside their main-thread blocks,
// after any change of page that ran before them.
bool DisplayPageController::holds(const CloudImageFile& file) const { return m_image.get() == &file; }

void DisplayPageController::setPageUUID(const std::string& uuid) {
    if (uuid == m_pageUUID) return;
    m_pageUUID = uuid;
    if (isViewLoaded()) updatePageData();
}

void DisplayPageController::setSearchText(const std::optional<std::string>& text) {
    // Empty text is stored as none, so going from one to the other is no change and the bars are
    // not rebuilt.
    std::optional<std::string> stored = text && !text->empty() ? text : std::nullopt;
    if (stored == m_searchText) return;
    m_searchText = std::move(stored);
    updateSearchBoxes();
}

void DisplayPageController::loadView() {
    registerLayout();
    // Loading runs displayPageLayout, which hands the scroll view, image view, spinner and toolbar
    // to this controller before viewDidLoad needs them.
    setView(InterfaceLayout::load(layoutName, this).front());
}

void DisplayPageController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->toolbar().setBarStyle(BarStyle::Black);
    }
    m_imageView->setImage(nullptr);
    m_toolBar->setBarStyle(BarStyle::Black);
    m_toolBar->setHidden(true);

    // The controller owns these buttons and recognisers, so a strong pointer in their handlers
    // would make a cycle and keep the controller from being freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto me = [weak] { return std::static_pointer_cast<DisplayPageController>(weak.lock()); };
    m_openInButton =
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Action, [me](BarButtonItem& button) {
            if (auto self = me()) self->openInTouched(button);
        });
    m_detailsButton = std::make_shared<BarButtonItem>(localized("Details"), BarButtonItem::Style::Plain,
                                                      [me](BarButtonItem&) {
                                                          if (auto self = me()) self->detailsTouched();
                                                      });
    navigationItem().setRightBarButtonItems({ m_openInButton, m_detailsButton });

    auto screen = Screen::main();
    double scale = screen ? screen->scale() : 1.0;
    view()->setContentScaleFactor(scale);
    view()->layer().setContentsScale(scale);
    view()->setBackgroundColor(underPageBackground);

    m_rotator = std::make_shared<RotationGestureRecognizer>([me](GestureRecognizer& recognizer) {
        if (auto self = me()) self->rotated(static_cast<RotationGestureRecognizer&>(recognizer));
    });
    m_rotator->setDelaysTouchesBegan(true);
    m_rotator->setDelegate(self());
    // There is nothing to turn yet: showPicture switches this on, and the spinner and the
    // missing-picture sign switch it off again.
    m_rotator->setEnabled(false);
    view()->addGestureRecognizer(m_rotator);
    m_tapper = std::make_shared<TapGestureRecognizer>([me](GestureRecognizer&) {
        if (auto self = me()) self->pageTapped();
    });
    m_tapper->setDelegate(self());
    view()->addGestureRecognizer(m_tapper);

    m_scroll->setClipsToBounds(false);
    m_scroll->setBackgroundColor(Color::clear());
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setShowsVerticalScrollIndicator(false);
    m_scroll->setDecelerationEnabled(true);
    // Starting limits only. calculateZoomSizeAnimated replaces the minimum with the scale at which
    // the page fits.
    m_scroll->setMaximumZoomScale(1.0);
    m_scroll->setMinimumZoomScale(0.33);
    m_scroll->setZoomScale(0.33);
    // Without this test a controller that has not been given a page yet would be taken for one
    // whose page was deleted, and would leave the stack.
    if (!m_pageUUID.empty()) updatePageData();
}

void DisplayPageController::viewDidUnload() {
    if (isViewLoaded()) {
        view()->removeGestureRecognizer(m_rotator.get());
        view()->removeGestureRecognizer(m_tapper.get());
    }
    m_rotator.reset();
    m_tapper.reset();
    ViewController::viewDidUnload();
}

void DisplayPageController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto& application = Application::shared();
    if (application.isStatusBarHidden()) {
        if (auto navigation = navigationController()) {
            // The navigation bar is taken away and brought back around the status bar's return,
            // both without animation, so it reappears with the status bar already showing.
            navigation->setNavigationBarHidden(true, false);
            application.setStatusBarHidden(false);
            navigation->setNavigationBarHidden(false, false);
        } else {
            application.setStatusBarHidden(false);
        }
    }
    // The bounds may have changed while the screen was out of sight, so the page is fitted again.
    calculateZoomSizeAnimated(true);
}

void DisplayPageController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true, false);
    if (m_popover) {
        m_popover->dismissPopover(false);
        m_popover.reset();
    }
}

void DisplayPageController::willRotateToInterfaceOrientation(InterfaceOrientation, double) {
    hideServices();
    if (m_imageView) m_imageView->setHidden(true);
}

void DisplayPageController::didRotateFromInterfaceOrientation(InterfaceOrientation) {
    if (m_imageView) m_imageView->setHidden(false);
    calculateZoomSizeAnimated(true);
    // Needed even though the fit above ends with the same call: without a picture the fit returns
    // early, and the icons would stay where the old toolbar position put them.
    refreshServices();
}

void DisplayPageController::detachImage() {
    // Others may still hold the file, so it is told to stop reporting here. A report already on
    // its way to the main thread then fails holds().
    if (m_image) m_image->setDelegate(std::weak_ptr<CloudFileChangeProtocol>());
    m_image.reset();
}

void DisplayPageController::updatePageData() {
    if (!isViewLoaded()) return;
    KES_LOG("updating page data");
    m_page = m_pageUUID.empty() ? nullptr : DocumentStore::pageForUUIDInAnyStore(m_pageUUID);
    detachImage();
    if (!m_page) {
        KES_LOG("Page was deleted!");
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Leaving is put off to a later turn of the main queue, so the pop does not happen inside
        // the setter, the notice or the viewDidLoad that called this.
        DispatchQueue::main().async([weak] {
            if (auto self = std::static_pointer_cast<DisplayPageController>(weak.lock())) self->leaveStack();
        });
        return;
    }
    m_image = m_page->processedCloudImage();
    if (m_image) {
        // The delegate is set before the open starts, so that even an immediate report is heard.
        m_image->setDelegate(self());
        m_image->beginOpen();
    }
    int orientation = m_page->selectedOrientation();
    KES_LOG("Page has orientation: %d", orientation);
    KES_LOG("Page has rotation: %f", turnForOrientation(orientation));
    KES_LOG("Physical size: %.1f x %.1f", m_page->selectedSizeWidth(), m_page->selectedSizeHeight());
    // The scroll view is turned and the picture's pixels stay as stored. Everything inside the
    // image view, the hit bars included, is therefore laid out unturned.
    m_scroll->setTransform(AffineTransform::rotation(turnForOrientation(orientation) * M_PI / 180));
    // Recognised text of a page in iCloud may not be on the device yet; a failed request changes nothing.
    if (m_page->store() && m_page->store()->isCloud() && !m_page->ocrDataURL().empty())
        UbiquityContainer::startDownloadingUbiquitousItem(m_page->ocrDataURL());
    updateSearchBoxes();
    refreshServices();
}

void DisplayPageController::leaveStack() {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    // Looks for the stack entry that is this controller or one of its parents, and pops to the
    // entry beneath it. With a stack of A, B, C and this controller a child of B, i = 1 matches
    // and A becomes the top, so C goes too. The search starts at 1 because the root has nothing
    // beneath it.
    for (size_t i = 1; i < stack.size(); ++i) {
        for (ViewController* c = this; c; c = c->parentViewController()) {
            if (c != stack[i].get()) continue;
            navigation->popToViewController(stack[i - 1].get(), true);
            return;
        }
    }
}

void DisplayPageController::cloudFileChanged(CloudImageFile& file) {
    KES_LOG("page image data received");
    auto bytes = file.data();
    auto picture = file.image();
    // An undecodable picture has been reported as an open failure by the file already.
    if (!picture && bytes && !bytes->empty()) return;
    // A strong hold keeps the file alive until the block has run, so its address still identifies
    // it when holds() compares pointers.
    auto sender = file.shared_from_this();
    if (picture && picture->size().width > 0 && picture->size().height > 0) {
        KES_LOG("Hiding spinner");
        onMain([sender, picture](DisplayPageController& self) {
            if (!self.holds(*sender)) return;
            self.showPicture(picture);
            // Has to follow showPicture, which puts the picture into the image view: bars are
            // drawn only while the image view shows m_picture.
            self.updateSearchBoxes();
        });
        return;
    }
    // Reached when there are no bytes, or when the decoded picture has a zero side; either way the
    // spinner waits for a later report.
    KES_LOG("Displaying spinner");
    onMain([sender](DisplayPageController& self) {
        if (!self.holds(*sender)) return;
        self.showSpinner();
        self.updateSearchBoxes();
    });
}

void DisplayPageController::cloudFileDeleted(CloudImageFile& file) {
    auto sender = file.shared_from_this();
    onMain([sender](DisplayPageController& self) {
        if (!self.holds(*sender)) return;
        // With m_image gone as well as m_picture, a later calculateZoomSizeAnimated finds no
        // picture and returns, so a rotation of the device does not replace the sign or its zoom.
        self.detachImage();
        self.showMissingPicture();
    });
}

void DisplayPageController::cloudFileOpenFailed(CloudImageFile& file) { cloudFileDeleted(file); }

void DisplayPageController::showPicture(const std::shared_ptr<Image>& picture) {
    m_picture = picture;
    m_activityIndicator->stopAnimating();
    m_activityIndicator->setHidden(true);
    m_imageView->setHidden(false);
    m_scroll->setScrollDelegate(self());
    calculateZoomSizeAnimated(true);
    m_rotator->setEnabled(true);
}

void DisplayPageController::showSpinner() {
    m_picture.reset();
    m_activityIndicator->startAnimating();
    m_activityIndicator->setHidden(false);
    m_imageView->setHidden(true);
    m_imageView->setImage(nullptr);
    m_scroll->setContentSize(view()->bounds().size);
    m_rotator->setEnabled(false);
}

void DisplayPageController::showMissingPicture() {
    m_picture.reset();
    auto missing = BundleImage::named("deleteButton.png");
    Size size = missing ? missing->size() : Size{};
    // The sign is shown at its own size, not at the zoom of a page picture.
    m_scroll->setMinimumZoomScale(1.0);
    m_scroll->setMaximumZoomScale(1.0);
    m_scroll->setZoomScale(1.0);
    m_imageView->setImage(missing);
    m_scroll->setContentSize(size);
    m_imageView->setFrame(Rect(0, 0, size.width, size.height));
    m_imageView->setContentMode(ContentMode::Center);
    m_imageView->setHidden(false);
    m_activityIndicator->stopAnimating();
    m_activityIndicator->setHidden(true);
    m_rotator->setEnabled(false);
    // m_picture is empty by now, so this just takes the old bars off the sign.
    updateSearchBoxes();
}

void DisplayPageController::calculateZoomSizeAnimated(bool animated) {
    if (!isViewLoaded()) return;
    auto picture = m_picture;
    // After showSpinner m_picture is empty while the file is still held, so the file is asked for
    // a picture that may have arrived since.
    if (!picture && m_image) picture = m_image->image();
    if (!picture || !m_page) return;
    double zoom = m_scroll->zoomScale();
    // The zoom is brought to 1.0 while frames and content size are set, because both are given in
    // the picture's own units. The earlier zoom is put back below, so an animated fit starts from
    // what was on screen.
    m_scroll->setZoomScale(1.0);
    m_scroll->setScrollDelegate(self());
    m_imageView->setContentMode(ContentMode::Center);
    hopSync([&] { m_imageView->setImage(picture); });
    m_scroll->setFrame(view()->bounds());
    Size size = picture->size();
    m_imageView->setFrame(Rect(0, 0, size.width, size.height));
    // A page turned by a quarter takes up its height across and its width down, so the fit is
    // worked out with the sides swapped.
    Size content = swapsSides(m_page->selectedOrientation()) ? Size{ size.height, size.width } : size;
    m_scroll->setContentSize(content);
    Rect frame = m_scroll->frame();
    // The smaller ratio is the one at which both sides fit. A 600 by 800 page in a 320 by 460
    // frame gives 0.533 and 0.575, so 0.533 is used and the page is 320 wide and about 427 high.
    double fit = std::min(frame.width() / content.width, frame.height() / content.height);
    scrollViewDidZoom(*m_scroll);
    m_scroll->setZoomScale(zoom);
    m_scroll->setContentOffset({ 0, 0 });
    // Captures the scroll view and the scale by value, so the block does not depend on the
    // controller.
    auto fitting = [scroll = m_scroll, fit] {
        scroll->setMinimumZoomScale(fit);
        scroll->setMaximumZoomScale(1.0);
        scroll->setZoomScale(fit);
    };
    if (!animated) {
        fitting();
        refreshServices();
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    Animation::animate(0.25, fitting, [weak](bool) {
        // scrollViewDidZoom hides the service icons, and setting the zoom can call it again.
        // Rebuilding them once the fit is done brings them back at full strength.
        if (auto self = std::static_pointer_cast<DisplayPageController>(weak.lock())) self->refreshServices();
    });
}

std::shared_ptr<View> DisplayPageController::viewForZoomingInScrollView(ScrollView&) { return m_imageView; }

void DisplayPageController::scrollViewDidZoom(ScrollView& scroll) {
    if (m_isRotating) return;
    hideServices();
    Size content = scroll.contentSize();
    Rect bounds = scroll.bounds();
    // Half the spare room on each axis, or 0 where the content fills the bounds. With bounds 460
    // high and content 427 high, dy is 16.5 and the centre lands at 213.5 + 16.5 = 230, the middle
    // of the bounds.
    double dx = bounds.width() > content.width ? (bounds.width() - content.width) / 2 : 0;
    double dy = bounds.height() > content.height ? (bounds.height() - content.height) / 2 : 0;
    m_imageView->setCentre({ content.width / 2 + dx, content.height / 2 + dy });
    // This flag makes rotated() give way. Both margins must pass 230: in bounds of 768 by 1024,
    // content of 300 by 400 leaves 234 and 312 and sets it.
    if (dx > 230 && dy > 230) m_isZooming = true;
}

void DisplayPageController::scrollViewDidEndZooming(ScrollView&, View*, double) {
    showServices();
    m_isZooming = false;
}

void DisplayPageController::scrollViewDidScroll(ScrollView& scroll) {
    if (m_isRotating) return;
    hideServices();
    Point offset = scroll.contentOffset();
    // The first scroll step after a drag has ended fixes the point that later movement is measured
    // from.
    if (!m_scrollStart) {
        m_sDeltaX = offset.x;
        m_sDeltaY = offset.y;
        m_scrollStart = true;
    }
    double x = offset.x - m_sDeltaX, y = offset.y - m_sDeltaY;
    // Both axes must move the same way before this counts as scrolling and blocks a turn. From a
    // start at (0, 0), an offset of (100, 95) or (-12, -15) does, while (200, 0) does not.
    if ((x > 90 && y > 90) || (x < -10 && y < -10)) m_isScrolling = true;
}

void DisplayPageController::scrollViewDidEndDragging(ScrollView&, bool) {
    m_isScrolling = false;
    m_scrollStart = false;
    showServices();
}

// Steps that follow the end of the drag hide the icons again through scrollViewDidScroll, so they
// are brought back once more when the movement stops.
void DisplayPageController::scrollViewDidEndDecelerating(ScrollView&) { showServices(); }

void DisplayPageController::updateSearchBoxes() {
    if (!isViewLoaded()) return;
    // A copy of the list, since removing a bar changes the image view's own.
    auto subviews = m_imageView->subviews();
    for (auto& bar : subviews) bar->removeFromSuperview();
    if (!m_searchText || !m_picture || !m_page || m_imageView->image() != m_picture) return;
    auto word = SearchWord::wordWithString(*m_searchText);
    auto boxes = word ? word->boxesForPage(*m_page) : std::nullopt;
    if (!boxes) return;
    Size ocrSize{ static_cast<double>(m_page->ocrWidth()), static_cast<double>(m_page->ocrHeight()) };
    // A page recognised before its orientation then was kept is taken to be recognised as it stands.
    const int recognised = m_page->ocrOrientation().value_or(m_page->selectedOrientation());
    // The orientation at recognition is used, not the current one. Because the bars lie in the
    // unturned picture, they stay on their words after the page has been turned.
    for (const Rect& frame : hitBars(*boxes, m_picture->size(), recognised, ocrSize)) {
        auto bar = std::make_shared<View>(frame);
        bar->setBackgroundColor(Color{ 1.0, 0.5, 0.0, 1.0 });
        bar->setAlpha(0.5);
        bar->setAccessibilityLabel("hit");
        m_imageView->addSubview(bar);
    }
}

void DisplayPageController::refreshServices() {
    if (!isViewLoaded()) return;
    for (auto& icon : m_serviceIcons) icon->removeFromSuperview();
    m_serviceIcons.clear();
    if (!m_page) return;
    auto document = m_page->document();
    auto targets = document ? document->getUploadTargets() : std::nullopt;
    std::set<std::int32_t> shown;
    for (const auto& target : targets.value_or(std::vector<std::shared_ptr<UploadTarget>>{})) {
        // One icon per upload type: the first target of a type supplies it and later ones are
        // skipped.
        if (!target || !shown.insert(target->uploadType()).second) continue;
        bool failed = false;
        // A failure of any target of this type marks the shared icon. With two targets of one
        // type, the second of them failed, one icon appears and carries the mark. Reading *targets
        // needs no test here, since the outer loop has no turns when there is no list.
        for (const auto& other : *targets) {
            if (!other || other->uploadType() != target->uploadType() || !other->isFailed()) continue;
            KES_LOG("One failed target: [%@] [%@]", other->name(), other->firstPath().value_or(""));
            failed = true;
        }
        auto icons = target->icons();
        if (!icons || target->recommendedIcon() >= icons->size()) continue;
        auto subIcons = target->subviewIcons();
        std::optional<std::string> subIcon;
        if (failed && !subIcons.empty()) subIcon = subIcons.front();
        addServiceIcon((*icons)[target->recommendedIcon()], subIcon);
    }
    if (m_page->store() && m_page->store()->isCloud()) addServiceIcon("idisk-icon", std::nullopt);
}

void DisplayPageController::addServiceIcon(const std::string& icon,
                                           const std::optional<std::string>& subIcon) {
    auto iconView = std::make_shared<ImageView>(BundleImage::named(icon));
    double n = static_cast<double>(m_serviceIcons.size());
    // Icons stand side by side from x = 5, so the third starts at 5 + 32 * 2 = 69. Being 32 high
    // and 37 above the toolbar's top, they leave a gap of 5. The toolbar is hidden in viewDidLoad,
    // but its frame still serves as the guide.
    iconView->setFrame(Rect(5 + iconSize * n, m_toolBar->frame().minY() - 37, iconSize, iconSize));
    iconView->setAlpha(iconAlpha);
    iconView->setAccessibilityLabel(icon);
    if (subIcon) {
        auto mark = BundleImage::named(*subIcon);
        auto markView = std::make_shared<ImageView>(mark);
        Size size = mark ? mark->size() : Size{};
        markView->setFrame(Rect(0, 0, size.width, size.height));
        markView->setAccessibilityLabel(*subIcon);
        iconView->addSubview(markView);
    }
    m_serviceIcons.push_back(iconView);
    view()->addSubview(iconView);
}

void DisplayPageController::hideServices() {
    // Just the alpha changes, so showServices can bring the same icons back without reading the
    // targets again.
    hopSync([this] {
        for (auto& icon : m_serviceIcons) icon->setAlpha(0);
    });
}

void DisplayPageController::showServices() {
    hopSync([this] {
        for (auto& icon : m_serviceIcons) icon->setAlpha(iconAlpha);
    });
}

void DisplayPageController::pageTapped() {
    auto navigation = navigationController();
    bool hidden = navigation ? navigation->isNavigationBarHidden() : false;
    if (navigation) navigation->setNavigationBarHidden(!hidden, true);
    AffineTransform kept = m_scroll->transform();
    // A frame is not meaningful on a view with a turned transform, so the turn is taken off while
    // the frame changes and put back when the animation ends.
    m_scroll->setTransform(AffineTransform::identity());
    double viewHeight = view()->bounds().height();
    Rect toolBar = m_toolBar->frame();
    // hidden is the state before the tap. In a view 460 high with a 44 high toolbar, a tap that
    // brings the navigation bar back gives the scroll view 416 and puts the toolbar at 416. A tap
    // that hides it gives 460 and leaves the toolbar just below the view.
    double scrollHeight = hidden ? viewHeight - toolBar.height() : viewHeight;
    Rect scrollFrame = m_scroll->frame();
    std::weak_ptr<ViewController> weak = weak_from_this();
    Animation::animate(
        0.25,
        [this, scrollFrame, scrollHeight, toolBar] {
            m_scroll->setFrame(Rect(scrollFrame.x(), 0, scrollFrame.width(), scrollHeight));
            m_toolBar->setFrame(Rect(toolBar.x(), scrollHeight, toolBar.width(), toolBar.height()));
            for (auto& icon : m_serviceIcons) {
                Rect frame = icon->frame();
                icon->setFrame(
                    Rect(frame.x(), scrollHeight - frame.height() - 5, frame.width(), frame.height()));
            }
        },
        [weak, kept](bool) {
            auto self = std::static_pointer_cast<DisplayPageController>(weak.lock());
            if (!self) return;
            // The order matters: the turn comes back first, then the page is centred in the new
            // bounds, which hides the icons, and rebuilding them last shows them at their new
            // height.
            self->m_scroll->setTransform(kept);
            self->scrollViewDidZoom(*self->m_scroll);
            self->refreshServices();
        });
}

bool DisplayPageController::gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer,
                                                                const Touch& touch) {
    if (&recognizer != m_tapper.get()) return true;
    double width = view()->bounds().width();
    double x = touch.locationInView(view().get()).x;
    // Taps count in the middle two thirds of the width. In a view 320 wide that is from about 53
    // to 267; touches nearer the sides do not reach the tap recogniser.
    return std::fabs(x - width / 2) < width / 3;
}

bool DisplayPageController::gestureRecognizerShouldBegin(GestureRecognizer&) {
    // While a turn is being followed no other gesture may begin. Otherwise both flags are cleared,
    // so that one left over from an earlier scroll or zoom does not cancel the new gesture.
    if (m_rotator && (m_rotator->state() == GestureRecognizer::State::Began ||
                      m_rotator->state() == GestureRecognizer::State::Changed))
        return false;
    m_isScrolling = false;
    m_isZooming = false;
    return true;
}

void DisplayPageController::rotated(RotationGestureRecognizer& recognizer) {
    auto& state = rotationState();
    // Scrolling and zooming take precedence over turning. If a turn had already forced the zoom
    // limits to 1.0, the saved ones are put back.
    if (m_isScrolling || m_isZooming) {
        if (m_isRotating) {
            m_scroll->setMinimumZoomScale(state.savedMinimumZoom);
            m_scroll->setMaximumZoomScale(state.savedMaximumZoom);
        } else {
            state.reference = m_scroll->transform();
        }
        m_scroll->setUserInteractionEnabled(true);
        m_isRotating = false;
        return;
    }
    switch (recognizer.state()) {
        case GestureRecognizer::State::Began:
            hideServices();
            state.reference = m_scroll->transform();
            state.savedMinimumZoom = m_scroll->minimumZoomScale();
            state.savedMaximumZoom = m_scroll->maximumZoomScale();
            m_isRotating = false;
            break;
        case GestureRecognizer::State::Changed:
            // The fingers' true angle is kept for the final snap, not the slower one shown: one
            // radian is stored as 57.3 degrees while the page turns by 55.
            state.lastRotation = static_cast<float>(recognizer.rotation() * 180 / M_PI);
            // Up to 15 degrees either way nothing moves, so a slight twist does not start a turn.
            // Once it has started, small angles are followed too, and the page can be brought
            // back.
            if (state.lastRotation >= -15 && state.lastRotation <= 15 && !m_isRotating) break;
            // The page turns a little slower than the fingers.
            m_scroll->setTransform(
                AffineTransform::rotation(recognizer.rotation() * 55 * M_PI / 180).concat(state.reference));
            // The scroll view ignores touches during the turn, and equal limits leave no range to
            // zoom in, so the fingers do nothing but turn.
            m_scroll->setUserInteractionEnabled(false);
            m_scroll->setMinimumZoomScale(1.0);
            m_scroll->setMaximumZoomScale(1.0);
            m_isRotating = true;
            break;
        case GestureRecognizer::State::Ended:
            m_scroll->setUserInteractionEnabled(true);
            // The tilt is undone first. If the angle is too small to snap, the page is then back
            // as it was; otherwise rotation() sets the new transform from the same reference.
            m_scroll->setTransform(state.reference);
            if (m_isRotating) {
                rotation(state.lastRotation, state.reference);
                m_scroll->setMinimumZoomScale(state.savedMinimumZoom);
                m_scroll->setMaximumZoomScale(state.savedMaximumZoom);
            }
            m_isRotating = false;
            showServices();
            break;
        default:
            state.reference = m_scroll->transform();
            break;
    }
}

void DisplayPageController::rotation(float degrees, const AffineTransform& reference) {
    // Truncated toward zero and kept within 359 either way, with the sign of the turn. 100 snaps
    // to 90 and -75 to -90. Anything up to 60 either way, and exactly 120 or 240, leaves the page
    // as it was; 400 becomes 40 and does the same.
    int k = static_cast<int>(std::trunc(degrees)) % 360;
    KES_LOG("ROTATION: %d", k);
    double snap = 0;
    if (k >= 61 && k <= 119)
        snap = 90;
    else if (k >= 121 && k <= 239)
        snap = 180;
    else if (k >= 241)
        snap = 270;
    else if (k <= -61 && k >= -119)
        snap = -90;
    else if (k <= -121 && k >= -239)
        snap = -180;
    else if (k <= -241)
        snap = -270;
    else
        return;
    AffineTransform turned = AffineTransform::rotation(snap * M_PI / 180).concat(reference);
    m_scroll->setTransform(turned);
    // The total angle is read back from the matrix, so turns add up: a page at 90 turned by 90
    // more gives quarter 2. Rounding to whole quarters absorbs the floating-point error of the
    // sines.
    int quarter = static_cast<int>(std::lround(std::atan2(turned.b, turned.a) * 180 / M_PI / 90));
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270 and -180 becomes 180.
    int turn = ((quarter * 90) % 360 + 360) % 360;
    KES_LOG("Angle: %d", static_cast<int>(std::lround(std::atan2(turned.a, turned.b) * 180 / M_PI)));
    std::int16_t code = turn == 90 ? 3 : turn == 180 ? 2 : turn == 270 ? 1 : 0;
    // The thumbnail is turned by the same angle that turnForOrientation gives for the stored code.
    int thumbnailTurn = turn == 270 ? -90 : turn;
    if (!m_page) return;
    KES_LOG("Orientation is: %d", code);
    // The record belongs to the main thread's context: it changes and is saved here, never elsewhere.
    {
        auto context = m_page->context();
        // Stays empty for a page without a context. The lock covers the change alone and is
        // released before commit runs.
        std::unique_lock<ObjectContext> lock;
        if (context) lock = std::unique_lock(*context);
        m_page->setSelectedOrientation(code);
    }
    m_page->commit();
    saveRotatedThumbnail(thumbnailTurn);
}

std::shared_ptr<Image> DisplayPageController::rotatedThumbnail(const std::shared_ptr<Image>& picture,
                                                               int degrees) {
    // The picture is made small first, so the turn works on the thumbnail's few pixels.
    return CloudImageFile::rotateUIImage(Page::createThumbFromImage(picture), static_cast<float>(degrees));
}

DispatchQueue& DisplayPageController::rotatedThumbnailQueue() {
    // Made once and not destroyed, so a save still running at process exit does not lose its
    // queue.
    static auto* queue = new DispatchQueue("page-rotation-thumbnails");
    return *queue;
}

void DisplayPageController::saveRotatedThumbnail(int thumbnailTurn) {
    // The block below holds the picture and the file themselves and not the controller, so the
    // save completes even if the screen is closed meanwhile.
    auto picture = m_picture;
    auto file = m_page ? m_page->thumbnailCloudImage() : nullptr;
    if (!picture || !file) return;
    // Only the picture work runs in the background, through a file object of its own; the screen stays
    // on the main thread. Turns quicker than a save follow one another on one queue, each waiting for its
    // file to be written, so the last turn's thumbnail is the one left on disk.
    rotatedThumbnailQueue().async([picture, file, thumbnailTurn] {
        file->setQuality(0.15f);
        file->setImage(rotatedThumbnail(picture, thumbnailTurn));
        auto written = std::make_shared<SaveWaiter>();
        // Must come before forceSave: an end that nobody heard would leave wait() blocking this
        // queue, and the turns queued behind it, for good.
        file->setDelegate(written);
        file->forceSave(FileDocument::SaveOperation::ForOverwriting);
        written->wait();
        // The turn's commit redrew the library and the curtain before this file was written: a notice
        // now has them show the turned thumbnail.
        MOCDelay::postDBChange();
    });
}

void DisplayPageController::openInTouched(BarButtonItem& button) {
    if (m_popover) {
        m_popover->dismissPopover(true);
        m_popover.reset();
    }
    auto maker = sendMenuMaker();
    // Without an installed maker, or when it returns no menu, the button opens nothing.
    if (!maker) return;
    auto menu = maker(m_pageUUID, button.shared_from_this());
    if (!menu) return;
    auto navigation = std::make_shared<NavigationController>(menu);
    navigation->navigationBar().setBarStyle(BarStyle::Black);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

void DisplayPageController::detailsTouched() {
    // While the popover is up, a second touch of the button closes it and opens nothing new.
    if (m_popover) {
        m_popover->dismissPopover(true);
        m_popover.reset();
        return;
    }
    auto details = DocumentDetailsViewController::withPageUUID(m_pageUUID);
    if (Application::shared().userInterfaceIdiom() == DeviceProfile::Idiom::Tablet && m_detailsButton) {
        auto navigation = std::make_shared<NavigationController>(details);
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        m_popover = std::make_shared<PopoverController>(navigation);
        m_popover->setDelegate(self());
        m_popover->presentFromBarButtonItem(*m_detailsButton, PopoverController::Any, true);
        return;
    }
    if (auto navigation = navigationController()) navigation->pushViewController(details, true);
}

// Dropping the popover matters for detailsTouched: a stale one would make the next touch close it
// instead of showing the details.
void DisplayPageController::popoverControllerDidDismissPopover(PopoverController&) { m_popover.reset(); }

}  // namespace folivan
