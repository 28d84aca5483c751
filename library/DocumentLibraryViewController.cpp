/*
 * Shows the documents of one category as a grid of tiles, takes them from the local store and,
 * where available, the cloud store, and opens, merges, deletes and searches them. Events such as a
 * changed category, a new sort order or a database notification raise m_needsReload and queue a
 * pass on the document thread. That pass lists and sorts the documents, matches the grid's tiles
 * to them and then gives the tiles their pictures, hopping synchronously to the main thread for
 * view work. Between steps it asks goesOn and gives up once the category changed, the screen went
 * away or a newer reload was asked for. A search normally re-marks the tiles that the last
 * complete pass left in m_listed instead of listing again.
 */
#include "library/DocumentLibraryViewController.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <unordered_set>

#include "capture/ImportMenu.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "library/ImportButton.h"
#include "library/MainQueueHop.h"
#include "library/SearchWord.h"
#include "library/SupportRequest.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "library/ThumbnailScrollSection.h"
#include "library/ThumbnailScrollSectionLabel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/media/CaptureDevice.h"
#include "platform/services/Launcher.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "scanner/ImportScanDevice.h"
#include "scanner/ScanLookup.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "ui/forms/BackgroundImage.h"

namespace folivan {

namespace {

// Both the number of files a tile in the window is given and the number keepsItsFiles expects it
// to hold. The two must agree, or documents with many pages would get new files at every rebuild.
constexpr int maxStackThumbnails = 5;
constexpr double toolbarHeight = 44;
constexpr double marginTop = 62;

// std::clock counts processor time, not time on the wall, so the durations logged with this leave
// out time spent waiting.
double seconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

// The view work of the caller's thread reaches the main thread synchronously.
void onMain(const std::function<void()>& block) {
    // On the main thread the block runs in place, as a synchronous hop from there could wait for
    // itself. Either way the block has finished when onMain returns, which is why callers may
    // capture their locals by reference.
    if (platform::Thread::isMainThread()) {
        block();
    } else {
        hopSync(block);
    }
}

// Whether a rebuild can leave a shown tile its files: they are those of the first pages, in order, at the
// same places, and its pictures did not fail (a failed one shows a stand-in: new files try again).
bool keepsItsFiles(const ThumbnailButton& button, const std::vector<std::shared_ptr<Page>>& pages) {
    // A document of 7 pages needs min(7, 5) = 5 held files, one of 2 pages needs 2. This test also
    // keeps pages[i] below within range, since no more files than pages can be held after it.
    auto held = button.cloudImageFiles();
    if (held.size() != std::min(pages.size(), static_cast<size_t>(maxStackThumbnails))) return false;
    if (button.images().size() != held.size()) return false;
    for (size_t i = 0; i < held.size(); ++i) {
        // The page UUID catches pages that were reordered, added or removed near the front. The
        // file URL catches a page that is the same but whose thumbnail now lies elsewhere.
        if (held[i]->pageUUID() != pages[i]->pageUUID() ||
            held[i]->internal()->fileURL() != pages[i]->thumbnailFileURL())
            return false;
    }
    return true;
}

// Two objects with the same UUID count as the same category, and so do two nulls. setPreset relies
// on this to leave the stored pointer alone when nothing changes, because goesOn compares
// pointers.
bool sameKind(const std::shared_ptr<PresetBase>& a, const std::shared_ptr<PresetBase>& b) {
    if (!a || !b) return !a && !b;
    return a->uuid() == b->uuid();
}

}  // namespace

DocumentLibraryViewController::DocumentLibraryViewController(LibraryNeighbours neighbours)
    : m_neighbours(std::move(neighbours)) {
    // The block holds a plain pointer to the screen, so the registration must not outlive it; the
    // destructor takes it back.
    platform::NotificationCenter::defaultCenter().addObserver(this, ThreadDatabaseChangeNotification, nullptr,
                                                              [this](const platform::Notification&) {
                                                                  // The flag has to be up before the pass is queued,
                                                                  // because a pass that finds it down returns at once.
                                                                  // Raising it also makes a pass already under way
                                                                  // stop at its next goesOn check.
                                                                  m_needsReload = true;
                                                                  updateView(true);
                                                              });
}

DocumentLibraryViewController::~DocumentLibraryViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    KES_LOG("Deallocating DocumentLibraryView");
}

// Works only once a shared_ptr owns the screen, so it can't be called from the constructor or the
// destructor.
std::shared_ptr<DocumentLibraryViewController> DocumentLibraryViewController::self() {
    return std::static_pointer_cast<DocumentLibraryViewController>(shared_from_this());
}

// Without a screen the size falls back to 320 by 480: the grid then takes 0 to 436 and the toolbar
// 436 to 480. The real bounds come later through the resizing masks.
void DocumentLibraryViewController::loadView() {
    auto screen = platform::Screen::main();
    platform::Size size = screen ? screen->bounds().size : platform::Size{ 320, 480 };
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, size.width, size.height));
    m_thumbScroll = ThumbnailScroll::make({ 0, 0, size.width, size.height - toolbarHeight });
    m_toolBar = std::make_shared<platform::Toolbar>(
        platform::Rect(0, size.height - toolbarHeight, size.width, toolbarHeight));
    m_thumbScroll->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
    // The flexible top margin keeps the toolbar at its height on the bottom edge while the grid
    // above takes up a change in height.
    m_toolBar->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleTopMargin);
    m_toolBar->setBarStyle(platform::BarStyle::Black);
    root->addSubview(m_thumbScroll);
    root->addSubview(m_toolBar);
    setView(root);
}

void DocumentLibraryViewController::viewDidLoad() {
    m_thumbScroll->setIsPagesView(false);
    m_thumbScroll->setDelegate(std::weak_ptr<ThumbnailScrollProtocol>(self()));
    applyOrientation();

    std::vector<std::string> names;
    auto& presets = PresetManager::instance();
    // Preset 0 gets no segment, so segment n stands for preset n + 1: preset 3 is segment 2.
    // selectCategorySegment, presetSegmentChanged and the stored segment index all count on this
    // shift of one.
    for (int i = 1; i < presets.presetCount(); ++i) names.push_back(presets.presetAt(i)->pluralName());
    m_categorySegments = std::make_shared<platform::SegmentedControl>(names);
    m_categorySegments->setStyle(platform::SegmentedControl::Style::Bar);
    m_categorySegments->addTarget(
        this, [this](platform::Control&, const platform::Event*) { presetSegmentChanged(); },
        platform::ValueChanged);
    m_thumbScroll->setMarginTop(marginTop);
    m_thumbScroll->setStartTop(marginTop);

    m_sortSegments = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{ "time", "ATOZ" });
    m_sortSegments->setStyle(platform::SegmentedControl::Style::Bar);
    // Only the pictures follow the stored mode here. The selected segment and m_sortMethod are set
    // in viewDidAppear.
    showSortImages(Settings::storedSortingMode());
    m_sortSegments->setFrame({ 0, 0, 110, 30 });
    m_sortSegments->addTarget(
        this, [this](platform::Control&, const platform::Event*) { sortSegmentChanged(); },
        platform::ValueChanged);

    // On the iPad the category tabs fill the title and the sort switch goes to the toolbar. On the
    // phone the sort switch takes the title, and the tabs lie inside the scroll and move with the
    // grid.
    if (Device::isIPad()) {
        m_categorySegments->setFrame({ 0, 0, 480, 30 });
        navigationItem().setTitleView(m_categorySegments);
        // The camera button appears only on a device that has a capture device.
        if (platform::CaptureDevice::defaultDevice())
            navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
                platform::localized("Camera"), platform::BarButtonItem::Style::Bordered,
                [this](platform::BarButtonItem&) { cameraButtonTouched(); }));
    } else {
        m_categorySegments->setApportionsSegmentWidthsByContent(true);
        m_categorySegments->setFrame({ 0, marginTop, view()->bounds().width(), 30 });
        m_thumbScroll->addSubviewInsideScroll(m_categorySegments);
        // The tabs take 30 points below the 62 of the margin, so the tiles start at 92. The start
        // top stays at 62, where the tabs begin.
        m_thumbScroll->setMarginTop(marginTop + m_categorySegments->frame().height());
        navigationItem().setTitleView(m_sortSegments);
    }
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        platform::localized("Edit"), platform::BarButtonItem::Style::Bordered,
        [this](platform::BarButtonItem&) { setEditing(!m_editing, true); }));

    using Item = platform::BarButtonItem;
    std::vector<std::shared_ptr<Item>> items;
    if (Device::isIPad()) items.push_back(std::make_shared<Item>(m_sortSegments));
    items.push_back(std::make_shared<Item>(platform::localized("More"), Item::Style::Bordered,
                                           [this](Item&) { moreAppsTapped(); }));
    items.push_back(std::make_shared<Item>(Item::SystemItem::FlexibleSpace, Item::Action{}));
    items.push_back(
        std::make_shared<Item>(Item::SystemItem::Search, [this](Item&) { searchButtonTouched(); }));
    auto fixedSpace = [] {
        auto space = std::make_shared<Item>(Item::SystemItem::FixedSpace, Item::Action{});
        space->setWidth(30);
        return space;
    };
    items.push_back(fixedSpace());
    auto settings = std::make_shared<Item>(platform::BundleImage::named("settings_icon"), Item::Style::Plain,
                                           [this](Item&) { settingsButtonTouched(); });
    settings->setAccessibilityLabel(platform::localized("Settings"));
    items.push_back(settings);
    items.push_back(fixedSpace());
    // The ImportButton itself is gone when this method ends. Its view, indicator and bar item are
    // kept as members, and updateDevices shows or hides the indicator as scan devices come and go.
    ImportButton importButton(this, [this] { importButtonTouched(); });
    m_importButtonView = importButton.view;
    m_importIndicator = importButton.indicator;
    m_importButton = importButton.item;
    items.push_back(m_importButton);
    m_toolBar->setItems(items);

    m_noSavingsImageView = std::make_shared<platform::ImageView>();
    view()->addSubview(m_noSavingsImageView);
    // Picks a picture and leaves it hidden; it is shown once a rebuild finds the category empty.
    updateNosavings();

    // One recogniser for each direction, with the direction captured by value, so that modeSwipe
    // is told which way to step. They sit on the root view, where setEditing switches them off.
    for (unsigned direction :
         { platform::SwipeGestureRecognizer::Left, platform::SwipeGestureRecognizer::Right }) {
        auto swipe = std::make_shared<platform::SwipeGestureRecognizer>(
            [this, direction](platform::GestureRecognizer&) { modeSwipe(direction); });
        swipe->setDirection(direction);
        view()->addGestureRecognizer(swipe);
    }
}

// The iPad gets 3 columns upright and 4 on its side, the phone 2 and 3. An orientation that is
// neither of the two portrait ones counts as landscape. Needs the grid, so it can't run before
// loadView.
void DocumentLibraryViewController::applyOrientation() {
    bool portrait = interfaceOrientation() == platform::InterfaceOrientation::Portrait ||
                    interfaceOrientation() == platform::InterfaceOrientation::PortraitUpsideDown;
    if (Device::isIPad()) {
        m_thumbScroll->setNumberOfColumns(portrait ? 3 : 4);
    } else {
        m_thumbScroll->setNumberOfColumns(portrait ? 2 : 3);
    }
    m_thumbScroll->setBackgroundImage(kes_background_image_for_orientation(interfaceOrientation()));
}

// On the iPad the segment that is not chosen gets the dark picture: mode 1 gives "time_dark" and
// "ATOZ", any other mode "time" and "atoz_dark". On the phone both pictures stay the same in
// either mode.
void DocumentLibraryViewController::showSortImages(int mode) {
    const bool tablet = Device::isIPad();
    m_sortSegments->setImage(platform::BundleImage::named(tablet && mode == 1 ? "time_dark" : "time"), 0);
    m_sortSegments->setImage(platform::BundleImage::named(tablet && mode != 1 ? "atoz_dark" : "ATOZ"), 1);
}

void DocumentLibraryViewController::viewWillAppear(bool animated) {
    // The camera below hides the bars it draws over; the library always has them, black.
    platform::Application::shared().setStatusBarHidden(false);
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
        navigation->setNavigationBarHidden(false, animated);
    }
    // The camera is held weakly and may be gone; the screen then works without it.
    if (auto camera = m_cameraPicker.lock())
        camera->setDocumentLibrary(std::static_pointer_cast<CameraLibraryScreen>(self()));
    // The device may have turned while another screen was on top.
    applyOrientation();
    readAheadCategory();
}

// With no category yet, the stored segment index decides, shifted by one: segment 0 is preset 1.
// The default preset is not shown in the library, so the one after it stands in. Changes nothing
// itself; viewDidAppear passes the result to setPreset.
std::shared_ptr<PresetBase> DocumentLibraryViewController::presetToShow() const {
    auto& presets = PresetManager::instance();
    auto current = m_preset.load();
    if (!current) return presets.presetAt(Settings::storedPresetSegmentIndex() + 1);
    if (current->uuid() == presets.defaultPreset()->uuid()) return presets.nextPreset(*current);
    return current;
}

// Asks the store for the coming category's list before viewDidAppear queues the rebuild that needs
// it. The answer is dropped, so this gains time only as far as the store keeps what it has listed.
// The block captures the UUID alone and so doesn't depend on the screen still being there.
void DocumentLibraryViewController::readAheadCategory() {
    auto category = presetToShow();
    auto thread = ThreadManager::documentThread();
    if (!category || !thread) return;
    thread->perform([uuid = category->uuid()] {
        if (auto local = DocumentStore::localInstance()) local->documentListForCategory(uuid);
    });
}

void DocumentLibraryViewController::viewDidAppear(bool) {
    // Must come before anything below queues a pass, since a pass that finds the screen not
    // visible returns without doing its work.
    m_isVisible = true;
    // Being on top again means the page library that was opened from here is no longer shown.
    m_pageController.reset();
    // The devices are read at once as well, because changes made while another screen was the
    // delegate were not told to this one.
    if (auto& lookup = m_neighbours.scanLookup) {
        lookup->setDelegate(std::weak_ptr<ScanLookupProtocol>(self()));
        updateDevices(lookup->devices());
    }
    auto current = m_preset.load();
    // The shown category differs from the current one when none was set, or when the current one
    // is the default preset. setPreset then also moves the tab and stores the index.
    if (auto shown = presetToShow(); !current || shown != current) {
        if (current) {
            KES_LOG("HAS AUTODETECT PRESET");
        } else {
            KES_LOG("LOAD PRESET FROM STORED SETTINGS");
        }
        setPreset(shown);
    }
    // The value 2 stands for a sort mode not yet loaded. It is replaced here by 0 (time) or 1
    // (name), where any stored value but 1 gives 0, and from then on this block is skipped.
    if (m_sortMethod == 2) {
        m_sortMethod = Settings::storedSortingMode() == 1 ? 1 : 0;
        m_sortSegments->setSelectedSegmentIndex(m_sortMethod);
        KES_LOG("LOADED SORTING MODE");
    }
    selectCategorySegment();
    if (m_presentDocumentUUID) {
        // Copied and cleared before the document is opened, so that coming back to the library
        // doesn't open it again.
        auto uuid = *m_presentDocumentUUID;
        m_presentDocumentUUID.reset();
        auto camera = m_cameraPicker.lock();
        // With pages from a multipage capture the page library opens without animation. Otherwise
        // the document opens as if its tile had been tapped, which shows a single page directly.
        // No update is asked for in this branch, as another screen is about to cover this one; the
        // next viewDidAppear does it.
        if (!camera || camera->multipageCount() < 1) {
            thumbnailImageClicked(uuid);
        } else {
            KES_LOG("Presenting page library: %@", uuid);
            openPageLibrary(uuid, false);
        }
    } else {
        // Passes queued while the screen was hidden returned without work, so the list is rebuilt
        // when the screen is back.
        m_needsReload = true;
        updateView(true);
    }
    showPrompts();
}

void DocumentLibraryViewController::viewWillDisappear(bool) {
    if (m_sb) m_sb->resignFirstResponder();
    // Running passes see this in goesOn and stop at their next check.
    m_isVisible = false;
}

void DocumentLibraryViewController::viewDidDisappear(bool) {
    m_isVisible = false;
    // The screen that comes on top may have made itself the delegate already; clearing without
    // this comparison would cut that screen off from the scan devices.
    if (auto& lookup = m_neighbours.scanLookup; lookup && lookup->delegate().get() == this)
        lookup->setDelegate({});
}

// Reverses the shift made when the tabs were built: preset 2 is segment 1. A preset at index 0
// gives -1, as it has no tab. Does nothing before the tabs exist or while no category is set.
void DocumentLibraryViewController::selectCategorySegment() {
    auto current = m_preset.load();
    if (!m_categorySegments || !current) return;
    m_categorySegments->setSelectedSegmentIndex(
        static_cast<int>(PresetManager::instance().indexOf(*current)) - 1);
}

// The category is stored first: that stops a pass still working for the old one, and
// selectCategorySegment reads it back. A null category is stored and nothing more happens, so the
// title, tabs and tiles stay as they are. The same category again is ignored, without a rebuild.
void DocumentLibraryViewController::setPreset(const std::shared_ptr<PresetBase>& preset) {
    if (sameKind(preset, m_preset.load())) return;
    m_preset.store(preset);
    if (!preset) return;
    KES_LOG("Preset set to %@", preset->title());
    // updateNosavings chooses its picture by the selected segment, so it has to follow
    // selectCategorySegment. Removing the sections takes the old category's tiles away at once,
    // and the next rebuild makes the section and its header again.
    onMain([this, &preset] {
        setTitle(preset->pluralName());
        selectCategorySegment();
        updateNosavings();
        if (m_thumbScroll) {
            m_thumbScroll->removeSections();
            // Where the last category's list had been scrolled to may lie past the end of this one's.
            m_thumbScroll->scrollToStart();
        }
    });
    // Stored as a segment index, one less than the preset index; presetToShow adds the one back.
    Settings::setStoredPresetSegmentIndex(PresetManager::instance().indexOf(*preset) - 1);
    m_needsReload = true;
    updateView(true);
}

void DocumentLibraryViewController::presetSegmentChanged() {
    // While a rebuild is fetching and sorting its list, a change of tab is refused and the
    // selection goes back to the tab of the current category.
    if (!m_viewCanBailOut) {
        selectCategorySegment();
        return;
    }
    int index = m_categorySegments->selectedSegmentIndex();
    KES_LOG("Segment changed to %d", index);
    setPreset(PresetManager::instance().presetAt(index + 1));
}

// A swipe to the left goes to the next category, one to the right to the previous. If the step
// lands on the default preset, a second step in the same direction passes over it. Without a
// category the step starts from preset 1.
void DocumentLibraryViewController::modeSwipe(unsigned direction) {
    auto& presets = PresetManager::instance();
    auto current = m_preset.load();
    if (!current) current = presets.presetAt(1);
    auto step = [&](const PresetBase& from) {
        return direction == platform::SwipeGestureRecognizer::Left ? presets.nextPreset(from)
                                                                   : presets.prevPreset(from);
    };
    auto next = step(*current);
    if (next->uuid() == presets.defaultPreset()->uuid()) next = step(*next);
    setPreset(next);
}

void DocumentLibraryViewController::sortSegmentChanged() {
    int index = m_sortSegments->selectedSegmentIndex();
    // An index below zero means no segment is selected. The segment index serves directly as the
    // sort method, so choosing the current one again needs no rebuild.
    if (index == m_sortMethod || index < 0) return;
    KES_LOG("Sort changed to %d", index);
    m_sortMethod = index;
    showSortImages(index);
    Settings::setStoredSortingMode(index);
    m_needsReload = true;
    updateView(true);
}

void DocumentLibraryViewController::setEditing(bool editing, bool animated) {
    m_editing = editing;
    // Editing may also end by itself (the last document gone): the button always tells which it is.
    if (auto item = navigationItem().rightBarButtonItem())
        item->setTitle(platform::localized(editing ? "Done" : "Edit"));
    // Swipes would change the category in the middle of editing, so the root view's recognisers
    // are off until editing ends. The check keeps this call from touching a view that isn't loaded
    // yet.
    if (isViewLoaded())
        for (const auto& recognizer : view()->gestureRecognizers()) recognizer->setEnabled(!editing);
    if (m_thumbScroll) m_thumbScroll->setEditing(editing, animated);
}

// Segments 0 to 3 have a picture of their own; later segments and no selection (-1) share
// "miscellaneous". The picture is left hidden on each call, because only showEmptyPicture may
// bring it up, once the list is known to be empty.
void DocumentLibraryViewController::updateNosavings() {
    if (!m_noSavingsImageView) return;
    static const char* names[] = { "documents", "receipt", "businesscard", "whiteboard" };
    int segment = m_categorySegments ? m_categorySegments->selectedSegmentIndex() : -1;
    auto image = platform::BundleImage::named(segment >= 0 && segment < 4 ? names[segment] : "miscellaneous");
    m_noSavingsImageView->setImage(image);
    centreEmptyPicture();
    m_noSavingsImageView->setTag(emptyPictureTag);
    m_noSavingsImageView->setHidden(true);
}

// Keeps the picture at its own size: 200 points wide in a view of 320, it starts at 160 - 100 =
// 60. Without an image the frame has no size.
void DocumentLibraryViewController::centreEmptyPicture() {
    auto image = m_noSavingsImageView->image();
    platform::Size size = image ? image->size() : platform::Size{};
    auto bounds = view()->bounds();
    m_noSavingsImageView->setFrame({ bounds.width() / 2 - size.width / 2,
                                     bounds.height() / 2 - size.height / 2, size.width, size.height });
}

// Turned, the grid takes the columns and the ground picture of the new orientation, the phone's category
// tabs the new width, and the empty-category picture stays centred.
void DocumentLibraryViewController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    applyOrientation();
    // On the iPad the tabs sit in the title with a fixed width, so only the phone's are resized.
    if (!Device::isIPad() && m_categorySegments) {
        platform::Rect tabs = m_categorySegments->frame();
        m_categorySegments->setFrame({ tabs.x(), tabs.y(), view()->bounds().width(), tabs.height() });
    }
    if (m_noSavingsImageView) centreEmptyPicture();
}

// ---- List building ----

void DocumentLibraryViewController::updateView(bool animated) {
    // Queues a pass and returns without waiting for it. Callers raise m_needsReload first, or the
    // pass has nothing to do.
    KES_LOG("Launch update (NeedsReload? %s)", m_needsReload ? "YES" : "NO");
    queuePass([animated](DocumentLibraryViewController& screen) {
        screen.updateViewIfNeccessaryAndVisible(animated);
    });
}

// Runs work on the document thread and counts it in m_pendingRebuilds until it is done. The queued
// block holds the screen weakly, so waiting work doesn't keep it alive; while the pass runs, the
// locked pointer does. If the screen is gone, the pass is dropped, and its counter went with it.
void DocumentLibraryViewController::queuePass(std::function<void(DocumentLibraryViewController&)> pass) {
    auto thread = ThreadManager::documentThread();
    if (!thread) return;
    // Raised before perform, since the pass may run and lower it before perform returns. If the
    // thread doesn't take the block, the count is put back.
    ++m_pendingRebuilds;
    std::weak_ptr<DocumentLibraryViewController> weak = self();
    if (!thread->perform([weak, pass = std::move(pass)] {
            if (auto screen = weak.lock()) {
                pass(*screen);
                --screen->m_pendingRebuilds;
            }
        }))
        --m_pendingRebuilds;
}

// Whether a pass working for this category still makes sense. A raised m_needsReload counts
// against it, because that means something changed since the pass cleared the flag and a newer
// pass is to follow. Pointers are compared, so callers pass the very pointer they read from
// m_preset at their start.
bool DocumentLibraryViewController::goesOn(const std::shared_ptr<PresetBase>& category) const {
    return m_preset.load() == category && m_isVisible && !m_needsReload;
}

// One whole rebuild, run on the document thread. Several queued requests fold into one: the first
// pass clears the flag and the others find it down and return, unless something changed in
// between.
void DocumentLibraryViewController::updateViewIfNeccessaryAndVisible(bool animated) {
    if (!m_isVisible || !m_needsReload || !m_thumbScroll) return;
    // A rebuild lists the documents with the search applied: a search pass that gave way to it (the
    // list changed under it) is answered by it.
    const int generation = m_searchGeneration;
    ++m_rebuildsStarted;
    // Opens still queued by the previous pass may belong to tiles that are about to go.
    m_thumbScroll->cancelAllOpens();
    auto category = m_preset.load();
    // Tab changes are refused from here until the list is sorted, so every way out before that has
    // to raise this again.
    m_viewCanBailOut = false;
    // Cleared before the stores are read. A change announced during the listing raises it again,
    // which stops this pass and lets the next one pick the change up; cleared afterwards, that
    // change would be lost.
    m_needsReload = false;
    KES_LOG("updateViewIfNeccessaryAndVisible isMainThread: %d", platform::Thread::isMainThread() ? 1 : 0);
    KES_LOG("************ UPDATE THUMBNAIL DOCUMENT LIST");
    auto start = std::clock();
    // The old list goes first, together with its mark of completeness, so that a search after an
    // interrupted pass asks for a whole rebuild instead of working on part of a list.
    m_listed.clear();
    m_listedComplete = false;
    if (!category) {
        m_viewCanBailOut = true;
        return;
    }
    auto section = m_thumbScroll->sectionForKey(sectionKey, true);

    std::vector<std::shared_ptr<Document>> documents;
    // Either store may be missing; its documents are then left out. The cloud's are appended
    // behind the local ones, and the sort below mixes the two.
    if (auto local = DocumentStore::localInstance())
        documents = local->documentListForCategory(category->uuid());
    if (Settings::isCloudAvailable()) {
        if (auto cloud = DocumentStore::cloudInstance()) {
            auto more = cloud->documentListForCategory(category->uuid());
            documents.insert(documents.end(), more.begin(), more.end());
        }
    }
    // Methods 0 and 2 (not loaded yet) sort by time, any other by name. The section labels are
    // hidden when sorting by name.
    bool byName = m_sortMethod != 0 && m_sortMethod != 2;
    m_thumbScroll->setHideSectionLabels(byName);
    Document::sortList(documents, byName);
    m_viewCanBailOut = true;
    // The listing can take long, so this is the first point where a change made meanwhile is
    // noticed, before any tile is touched.
    if (!goesOn(category)) return;
    KES_LOG("Sorting document list took %f sec", seconds(start));

    // Made once for a section. setPreset removes the sections, so a new category gets a new
    // header.
    if (!section->header()) makeHeader(section);
    updateSection(section, documents, animated, category);
    if (!goesOn(category)) return;
    KES_LOG("fetched document lists: %f secs, %d local && cloud", seconds(start),
            static_cast<int>(documents.size()));
    // Places are worked out after updateSection has set the tiles' order and which of them the
    // search skips.
    m_thumbScroll->updateLocations(animated);
    KES_LOG("Updating thumbnail positions took %f sec", seconds(start));
    // Tests the whole category and not the hits: a search that finds nothing leaves the list full
    // here, and the empty-category picture stays hidden.
    if (documents.empty()) showEmptyPicture(animated);
    fillThumbnails(category);
    // The hits are marked and placed by now, so the search counts as answered even if filling in
    // the pictures was broken off.
    searchAnswered(generation);
}

// Called from the document thread, while the label is a view and is made on the main thread. The
// hop waits, so the section may be captured by reference.
void DocumentLibraryViewController::makeHeader(const std::shared_ptr<ThumbnailScrollSection>& section) {
    hopSync([&section] {
        const char* icon = Device::isIPad() ? "iPad32x32_v2" : "iPhone32x32_v2";
        auto label = std::make_shared<ThumbnailScrollSectionLabel>(platform::BundleImage::named(icon));
        label->setTextColor(platform::Color::white());
        label->setBackgroundColor(platform::Color::clear());
        label->setText(platform::localized("Device"));
        label->setFrame({ 0, 0, 0, 40 });
        label->setShadowColor(platform::Color::black());
        label->setShadowOffset({ 0, 0 });
        section->setHeader(label);
    });
}

void DocumentLibraryViewController::showEmptyPicture(bool animated) {
    hopSync([this, animated] {
        // Already visible means an earlier rebuild faded it in; it would flicker if it started
        // from 0 again.
        if (!m_noSavingsImageView || !m_noSavingsImageView->isHidden()) return;
        m_noSavingsImageView->setAlpha(0);
        m_noSavingsImageView->setHidden(false);
        std::weak_ptr<DocumentLibraryViewController> weak = self();
        platform::Animation::animate(
            animated ? 0.25 : 0, [this] { m_noSavingsImageView->setAlpha(0.5); },
            [weak](bool) {
                if (auto screen = weak.lock()) screen->setEditing(false, true);
            });
    });
}

// Gives the listed tiles their pictures, page counts, upload services and cloud badges in two
// rounds: first the tiles in the grid's window, gathered here and changed in a single hop, then
// the rest one by one. Depends on updateSection having filled m_listed in this same pass.
void DocumentLibraryViewController::fillThumbnails(const std::shared_ptr<PresetBase>& category) {
    if (!goesOn(category)) return;
    KES_LOG("processing thumbnails");
    // The tiles in the grid's window first, their views changed in one hop: a hop per change of each
    // waited for a frame each while the window drew.
    struct ShownTile {
        std::shared_ptr<ThumbnailButton> button;
        std::optional<std::vector<std::shared_ptr<CloudImageFile>>> files;  // none: it keeps its own
        int pageCount;
        std::vector<std::shared_ptr<UploadTarget>> targets;
        bool cloud;
    };
    std::vector<ShownTile> shown;
    bool anyPictures = false;
    // True means stop. The opens queued so far are cancelled too, since they were meant for a list
    // that is now out of date.
    auto bailOut = [&] {
        if (goesOn(category)) return false;
        KES_LOG("Category changed, bailing out");
        m_thumbScroll->cancelAllOpens();
        return true;
    };
    auto targetsOf = [](const Document& document) {
        return document.getUploadTargets().value_or(std::vector<std::shared_ptr<UploadTarget>>{});
    };
    auto inCloud = [](const Document& document) { return document.store() && document.store()->isCloud(); };
    for (const auto& [document, button, pages] : m_listed) {
        if (bailOut()) return;
        if (!button->isShown()) continue;
        ShownTile tile{ button, std::nullopt, static_cast<int>(pages.size()), targetsOf(*document),
                        inCloud(*document) };
        // A tile that keeps its files is left with files unset, so the hop below doesn't touch its
        // pictures and they don't load again.
        if (keepsItsFiles(*button, pages)) {
            anyPictures = anyPictures || !button->cloudImageFiles().empty();
        } else {
            std::vector<std::shared_ptr<CloudImageFile>> files;
            // Pages without a thumbnail file are passed over and don't use up a place: if the
            // first of 7 pages has none, pages 2 to 6 give the 5 files.
            for (const auto& page : pages) {
                if (files.size() == maxStackThumbnails) break;
                if (auto file = page->thumbnailCloudImage()) files.push_back(file);
            }
            anyPictures = anyPictures || !files.empty();
            tile.files = std::move(files);
        }
        shown.push_back(std::move(tile));
    }
    // The empty-category picture goes in the same hop when a shown tile has pictures, as it mostly does.
    const bool shownPictures = anyPictures;
    auto hideEmptyPicture = [this] {
        if (m_noSavingsImageView) m_noSavingsImageView->setHidden(true);
    };
    // The lambda may use the locals by reference because the hop waits for it. It only applies
    // what was gathered above, which keeps the work on the main thread short.
    hopSync([&] {
        for (const auto& tile : shown) {
            if (tile.files) tile.button->setCloudImages(*tile.files);
            tile.button->setPageCountCircleValue(tile.pageCount);
            tile.button->setServicesFromUploadTargets(tile.targets);
            tile.button->setCloudBadge(tile.cloud);
        }
        if (shownPictures) hideEmptyPicture();
    });
    // Comes after the hop, as the new files are in the tiles only then. unopenedFiles leaves out
    // what a tile has opened already.
    for (const auto& tile : shown)
        for (const auto& file : tile.button->unopenedFiles()) m_thumbScroll->queueOpen(file);
    // Remembers which tiles the first round served, instead of asking isShown again. The grid may
    // have been scrolled since: a tile that came into the window meanwhile is still served by the
    // second round, and one that left it isn't served twice.
    std::unordered_set<const ThumbnailButton*> done;
    for (const auto& tile : shown) done.insert(tile.button.get());
    for (const auto& [document, button, pages] : m_listed) {
        if (bailOut()) return;
        if (done.count(button.get())) continue;
        // Out of the grid's window: the tile makes and opens its files when it comes into it.
        anyPictures = anyPictures || std::any_of(pages.begin(), pages.end(),
                                                 [](const auto& page) { return page->store() != nullptr; });
        for (const auto& file : button->setPicturePages(pages, maxStackThumbnails))
            m_thumbScroll->queueOpen(file);
        button->setPageCountCircleValue(static_cast<int>(pages.size()));
        button->setServicesFromUploadTargets(targetsOf(*document));
        button->setCloudBadge(inCloud(*document));
    }
    // Needed when only tiles outside the window have pictures; otherwise the first hop has hidden
    // the empty-category picture already.
    if (anyPictures && !shownPictures) hopSync(hideEmptyPicture);
    KES_LOG("Processing thumbnails done");
    // Counts only passes that got to the end. One that was broken off shows in m_rebuildsStarted
    // alone.
    ++m_rebuildsDone;
}

// Matches the section's tiles to the documents: tiles without a document go, documents without a
// tile get one, and the search is applied to each. With tiles A, B, C and documents B, C, D, the
// tile of A is removed and D's is made in the loop. Also fills m_listed, which fillThumbnails and
// updateSearch work from.
void DocumentLibraryViewController::updateSection(
    const std::shared_ptr<ThumbnailScrollSection>& section,
    const std::optional<std::vector<std::shared_ptr<Document>>>& documents, bool animated,
    const std::shared_ptr<PresetBase>& category) {
    auto keys = section->allKeys();
    KES_LOG("Update section start( %p : %p )", static_cast<const void*>(m_preset.load().get()),
            static_cast<const void*>(category.get()));
    // With no list, or one for a category no longer shown, the tiles that were there are all
    // removed.
    if (!documents || !goesOn(category)) {
        onMain([&] { section->removeButtonsForUUIDs(keys, true); });
        return;
    }
    std::vector<std::string> uuids;
    uuids.reserve(documents->size());
    for (const auto& document : *documents) uuids.push_back(document->documentUUID());
    // The views point into the strings of uuids, so that vector must not change while this set is
    // in use.
    const std::unordered_set<std::string_view> listed(uuids.begin(), uuids.end());
    std::vector<std::string> unlisted;
    for (const auto& key : keys)
        if (!listed.count(key)) unlisted.push_back(key);
    if (!goesOn(category)) return;
    section->removeButtonsForUUIDs(unlisted, animated);
    // Read once, so that all documents of this pass are tested against the same word even if the
    // text changes meanwhile. A newer text has its own pass.
    auto text = m_searchText.load();
    auto word = text ? SearchWord::wordWithString(*text) : nullptr;
    if (text) KES_LOG("searching for %@", *text);
    std::vector<std::shared_ptr<ThumbnailButton>> order;
    order.reserve(documents->size());
    for (size_t i = 0; i < documents->size(); ++i) {
        const auto& document = (*documents)[i];
        if (!goesOn(category)) {
            KES_LOG("Category changed, bailing out");
            return;
        }
        // The pages are fetched once and handed on through m_listed, so fillThumbnails uses the
        // same ones. A document without pages enters neither the order nor m_listed.
        auto pages = document->sortedPages();
        if (pages.empty()) {
            KES_LOG("Document %@ has no pages, should be deleted. skipping", uuids[i]);
            continue;
        }
        auto button =
            section->buttonForDocument(uuids[i], document->lastModified(), document->documentName());
        applySearch(word.get(), *document, *button);
        order.push_back(button);
        m_listed.push_back({ document, button, std::move(pages) });
    }
    section->orderButtons(order);
    // Reached only if the loop went through all documents. The early returns above leave it false,
    // and updateSearch then rebuilds instead.
    m_listedComplete = true;
    KES_LOG("Update section end( %p : %p )", static_cast<const void*>(m_preset.load().get()),
            static_cast<const void*>(category.get()));
}

// Without a word each document counts as found and the tile gets state 0. With a word a hit gets
// state 2, and a miss gets state 1 and is skipped in the grid. The title and tags are tried first,
// so searchDocument runs only when they don't match.
void DocumentLibraryViewController::applySearch(SearchWord* word, Document& document,
                                                ThumbnailButton& button) {
    bool found = !word || word->isContainedInTitleOrTags(document) || word->searchDocument(document);
    button.setSearchState(!word ? 0 : found ? 2 : 1);
    button.setSkip(!found);
}

void DocumentLibraryViewController::updateSearch(bool animated) {
    // Read before the text, while searchTextChanged stores the text before it raises the
    // generation. A pass that sees the new generation therefore sees a text at least as new; one
    // that pairs an old generation with a new text stops at the next check.
    const int generation = m_searchGeneration;
    auto category = m_preset.load();
    if (!m_isVisible || !m_thumbScroll || !category) return;
    // A rebuild that stopped early left part of the list: only a whole rebuild makes the rest.
    if (!m_listedComplete) {
        // The rebuild returns at once unless this is raised. It applies the search text itself, so
        // nothing is left to do here afterwards.
        m_needsReload = true;
        updateViewIfNeccessaryAndVisible(animated);
        return;
    }
    // Stops when the list goes out of date and also when the text changes again, so fast typing
    // doesn't work through the whole list for each letter.
    auto searching = [&] { return goesOn(category) && generation == m_searchGeneration; };
    auto text = m_searchText.load();
    auto word = text ? SearchWord::wordWithString(*text) : nullptr;
    if (text) KES_LOG("searching for %@", *text);
    for (const auto& listed : m_listed) {
        if (!searching()) return;
        applySearch(word.get(), *listed.document, *listed.button);
    }
    if (!searching()) return;
    // The grid is laid out once, after all tiles are marked, so a search that gave way halfway
    // moves nothing.
    m_thumbScroll->updateLocations(animated);
    searchAnswered(generation);
}

// A rebuild and a search pass may both finish for the same text; the second is not counted again.
// An answer to an older generation is ignored, because a newer search is still to be answered.
void DocumentLibraryViewController::searchAnswered(int generation) {
    if (generation != m_searchGeneration || generation == m_answeredSearch) return;
    m_answeredSearch = generation;
    ++m_searchesDone;
}

// ---- Search ----

void DocumentLibraryViewController::searchTextChanged(const std::string& text) {
    KES_LOG("search text is %@", text);
    // Empty text is stored as null, which means no search. The string is shared and constant, so
    // the document thread can go on reading the old one while a new one takes its place.
    m_searchText.store(text.empty() ? nullptr : std::make_shared<const std::string>(text));
    ++m_searchGeneration;
    // The hits, and after the search the whole list, are shown from the top: where the list had been
    // scrolled to means nothing in the new one, and may lie past its end or above its tabs.
    if (m_thumbScroll) m_thumbScroll->scrollToStart();
    // m_needsReload stays as it was: normally this pass marks and moves the existing tiles without
    // going to the stores.
    queuePass([](DocumentLibraryViewController& screen) { screen.updateSearch(true); });
}

void DocumentLibraryViewController::searchButtonTouched() {
    // The bar is made once and kept between searches. It is placed so that it ends where the
    // navigation bar's height does: a height of 44 puts it at 0 to 44.
    if (!m_sb) {
        double top = navigationController() ? navigationController()->navigationBar().frame().height() : 44;
        m_sb =
            std::make_shared<platform::SearchBar>(platform::Rect(0, top - 44, view()->bounds().width(), 44));
        m_sb->setBarStyle(platform::BarStyle::Black);
        m_sb->setText(searchText().value_or(""));
        m_sb->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleBottomMargin);
        m_sb->setShowsCancelButton(true);
        m_sb->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(self()));
    }
    addDoneToolBarToKeyboard(*m_sb);
    view()->addSubview(m_sb);
    m_sb->becomeFirstResponder();
    // The grid starts under the bar: the search looks in one category, whose tab must stay in sight.
    platform::Rect b = view()->bounds();
    const double top = m_sb->frame().maxY();
    // In a view 480 high with a toolbar of 44 and a bar ending at 44, the grid gets 480 - 44 - 44
    // = 392 points. endSearch gives it the full 436 back.
    m_thumbScroll->setFrame({ 0, top, b.width(), b.height() - m_toolBar->frame().height() - top });
}

// Puts a Cancel button above the keyboard, pushed to the right by the flexible space. It ends the
// search, while the keyboard's own search key only puts the keyboard away.
void DocumentLibraryViewController::addDoneToolBarToKeyboard(platform::SearchBar& bar) {
    using Item = platform::BarButtonItem;
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, 320, 50));
    toolbar->setBarStyle(platform::BarStyle::BlackTranslucent);
    toolbar->setItems({ std::make_shared<Item>(Item::SystemItem::FlexibleSpace, Item::Action{}),
                        std::make_shared<Item>(platform::localized("Cancel"), Item::Style::Done,
                                               [this](Item&) { resignSB(); }) });
    toolbar->sizeToFit();
    bar.setInputAccessoryView(toolbar);
}

void DocumentLibraryViewController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    // The text and the hits stay; only the keyboard goes.
    bar.resignFirstResponder();
    // Resigning disabled the bar's cancel button; it stays the way out of the search.
    bar.cancelButton()->setEnabled(true);
}

void DocumentLibraryViewController::searchBarCancelButtonClicked(platform::SearchBar&) { endSearch(); }

void DocumentLibraryViewController::resignSB() {
    if (!m_sb) return;
    m_sb->resignFirstResponder();
    // The same bar comes back at the next search, so its cancel button has to work again then.
    m_sb->cancelButton()->setEnabled(true);
    endSearch();
}

void DocumentLibraryViewController::endSearch() {
    // The bar is kept for the next search, which starts from nothing.
    if (m_sb) {
        m_sb->setText("");
        m_sb->removeFromSuperview();
    }
    platform::Rect b = view()->bounds();
    // The grid takes back the space under the bar, down to the toolbar.
    m_thumbScroll->setFrame({ 0, 0, b.width(), b.height() - m_toolBar->frame().height() });
    searchCancelled();
}

std::optional<std::string> DocumentLibraryViewController::searchText() const {
    auto text = m_searchText.load();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// ---- Document operations ----

void DocumentLibraryViewController::thumbnailImageClicked(const std::string& uuid) {
    // While editing, a tap doesn't open the document.
    if (m_editing) return;
    KES_LOG("Button click for uuid %@", uuid);
    // Looked up afresh, since the document may have been deleted after the tile was made.
    auto document = DocumentStore::documentForUUIDInAnyStore(uuid);
    if (!document) {
        platform::Console::write("Document " + uuid + " not found.");
        return;
    }
    m_pageController.reset();
    auto pages = document->sortedPages();
    if (pages.empty()) return;
    auto navigation = navigationController();
    // A single page opens directly in the flip book and several open the page library. A document
    // without pages, or a page that is no longer found, opens nothing.
    if (pages.size() == 1) {
        KES_LOG("Direct display for page");
        auto page = DocumentStore::pageForUUIDInAnyStore(pages.front()->pageUUID());
        if (!page || !m_neighbours.makePageFlipBook) return;
        auto book = m_neighbours.makePageFlipBook(page, self());
        if (book && navigation) navigation->pushViewController(book, true);
        return;
    }
    openPageLibrary(uuid, false);
}

void DocumentLibraryViewController::openPageLibrary(const std::string& uuid, bool animated) {
    if (!m_neighbours.makePageLibrary) return;
    // Kept as a member so that updateDevices can pass scan devices on to it. Given no camera if
    // that is gone.
    m_pageController = m_neighbours.makePageLibrary(uuid, self(), m_cameraPicker.lock());
    auto navigation = navigationController();
    if (m_pageController && navigation) navigation->pushViewController(m_pageController, animated);
}

// Asks before deleting; the deletion itself is in actionSheetClickedButtonAtIndex. On the iPad the
// sheet points at the tile, elsewhere it slides into the view. If the tile stands in no view, no
// point is found and the iPad shows the sheet the second way too.
void DocumentLibraryViewController::thumbnailDeleteClicked(const std::string& uuid) {
    if (!m_editing) return;
    m_deleteSheetPoint.reset();
    if (Device::isIPad()) {
        for (const auto& section : m_thumbScroll->sections()) {
            auto button = section->buttonForKey(uuid, false);
            if (!button || !button->superview()) continue;
            auto point = button->superview()->convertPoint(button->frame().centre(), view().get());
            KES_LOG("BPT.Y = %f", point.y);
            // For a tile low on the screen the sheet points 100 higher: 700 becomes 600, while 650
            // stays.
            m_deleteSheetPoint = platform::Point{ point.x, point.y > 660 ? point.y - 100 : point.y };
            break;
        }
    }
    // The sheet's answer carries only a button index, so the document it is about is remembered
    // here.
    m_tagForDeletion = uuid;
    m_deleteSheet = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(self()), platform::localized("Cancel"),
        platform::localized("Delete Document"));
    m_deleteSheet->setActionSheetStyle(platform::ActionSheet::Style::BlackOpaque);
    if (m_deleteSheetPoint)
        m_deleteSheet->showFromRect({ m_deleteSheetPoint->x, m_deleteSheetPoint->y, 1, 1 }, *view(), true);
    else
        m_deleteSheet->showInView(*view());
}

void DocumentLibraryViewController::actionSheetClickedButtonAtIndex(int index) {
    // Index 0 is the delete button. Any other answer changes nothing, and the remembered UUID is
    // overwritten by the next request.
    if (index != 0 || !m_tagForDeletion) return;
    auto uuid = *m_tagForDeletion;
    // The tile is marked before the store is touched, so the screen answers at once. No rebuild is
    // asked for here; that comes with the database change notification.
    for (const auto& section : m_thumbScroll->sections())
        if (auto button = section->buttonForKey(uuid, false)) button->setDelete(true);
    auto document = DocumentStore::documentForUUIDInAnyStore(uuid);
    m_tagForDeletion.reset();
    if (!document) return;
    document->deleteDocument();
    document->commit();
}

// Appends the dropped document to the one it was dropped on. The move is refused when either
// document or its store is missing, or when it would cross between stores while iCloud isn't
// ready. Within one store iCloud need not be ready.
void DocumentLibraryViewController::thumbnailDropped(const std::string& uuid, const std::string& onUUID) {
    KES_LOG("Moving document %@ to tail of document %@", uuid, onUUID);
    auto marked = [&](bool pending) {
        for (const auto& section : m_thumbScroll->sections())
            if (auto button = section->buttonForKey(uuid, false)) button->setDelete(pending);
    };
    marked(true);
    auto source = DocumentStore::documentForUUIDInAnyStore(uuid);
    auto target = DocumentStore::documentForUUIDInAnyStore(onUUID);
    bool refused = false;
    if (!source || !target || !source->store() || !target->store()) {
        KES_LOG("Corrupted document, store == NIL");
        refused = true;
    } else if (source->store() != target->store() && !DocumentStore::isCloudReady()) {
        KES_LOG("iCloud is not ready. Refusing to move document from/to iCloud");
        refused = true;
    }
    if (!refused) {
        target->appendSrcDocument(uuid);
        return;
    }
    // The dropped tile was hidden for the merge that is not coming: it shows again.
    marked(false);
    // The rebuild puts the tiles back in their places after a drop that came to nothing.
    m_needsReload = true;
    updateView(true);
}

void DocumentLibraryViewController::thumbnailDroppedOnParent(const std::string& uuid) {
    platform::Console::write("Document " + uuid + " dropped on parent. Should not happen.");
}

// The height of the tile's centre in the coordinates of this screen's view, or -1 when the grid
// doesn't exist or has no tile for the UUID.
double DocumentLibraryViewController::curtainBoundary(const std::string& uuid) {
    if (!m_thumbScroll) return -1.0;
    for (const auto& section : m_thumbScroll->sections()) {
        auto button = section->buttonForKey(uuid, false);
        if (!button) continue;
        // A tile out of the grid's window of rows stands in no view, but it has its place.
        if (auto centre = m_thumbScroll->placedCentre(*button, *view())) return centre->y;
        if (button->superview())
            return button->superview()->convertPoint(button->frame().centre(), view().get()).y;
    }
    return -1.0;
}

// ---- Backdrop ----

std::shared_ptr<const platform::Image> DocumentLibraryViewController::backdropImage(
    platform::InterfaceOrientation) {
    // Draws the grid into a new image from its parts: the ground picture first, then each tile's
    // stack of pictures with turn and shadow. Gives null while there is no view or grid.
    auto root = view();
    if (!root || !m_thumbScroll) return nullptr;
    root->setClipsToBounds(true);
    std::clock_t start = std::clock();
    int width = static_cast<int>(root->bounds().width());
    int height = static_cast<int>(root->bounds().height());
    auto image = platform::BitmapContext::render(width, height, [&](platform::BitmapContext& context) {
        if (auto background = m_thumbScroll->backgroundImage())
            context.drawImage(*background, root->bounds());
        double yMax = 0;
        for (const auto& section : m_thumbScroll->sections()) {
            // Display order, so that the lower stacks overlap the upper ones as on screen.
            for (const auto& button : section->buttonPositions()) {
                auto images = button->images();
                // Tiles outside the grid's window stand in no view and are left out, as are those
                // whose front picture isn't loaded.
                if (images.empty() || !button->superview() || !images.front()->image()) continue;
                platform::Point centre =
                    button->superview()->convertPoint(button->frame().centre(), root.get());
                double half = images.front()->image()->size().height / 2;
                // Leaves out stacks wholly above or below the image. With a half height of 50, a
                // centre at -30 still reaches down to 20 and is drawn, while one at -60 is not.
                if (centre.y + half < 0 || centre.y - half > height) continue;
                // Serves the log line below only.
                yMax = std::max(yMax, centre.y + half);
                // From the last picture to the first, so that the front page ends on top. The test
                // comes before the decrement, so the unsigned index stops at 0 without wrapping
                // round.
                for (size_t i = images.size(); i-- > 0;) {
                    auto picture = images[i]->image();
                    if (!picture || picture->size().height <= 0) continue;
                    platform::Size box = images[i]->bounds().size;
                    // Fits the picture into its box without distorting it. In a box of 100 by 100,
                    // a picture of 60 by 120 has ratio 0.5 and is drawn 50 by 100; one of 200 by
                    // 100 has ratio 2 and becomes 100 by 50.
                    double ratio = picture->size().width / picture->size().height;
                    platform::Size drawn = ratio < 1 ? platform::Size{ box.width * ratio, box.height }
                                                     : platform::Size{ box.width, box.height / ratio };
                    // Save and restore keep one picture's shift, turn and shadow from adding to
                    // the next one's. The shift to the tile's centre comes before the turn, so the
                    // picture turns about its own middle, which is why it is drawn from minus half
                    // its size.
                    context.save();
                    context.concatenate(platform::AffineTransform::translation(centre.x, centre.y));
                    context.concatenate(
                        platform::AffineTransform::rotation(ThumbnailButton::stackRotation(i)));
                    context.setShadow({ 0, 0, 0, 1.0 / 3 }, { 2, 2 }, 12);
                    context.drawImage(*picture,
                                      { -drawn.width / 2, -drawn.height / 2, drawn.width, drawn.height });
                    context.restore();
                }
            }
            double header = section->header() ? section->header()->frame().height() : 0;
            KES_LOG("yOffset: %f yMax: %f", m_thumbScroll->marginTop() + 10 + header + yMax, yMax);
        }
    });
    KES_LOG("backdrop end context");
    KES_LOG("backdrop update took %f sec", seconds(start));
    return image;
}

// ---- Prompts ----

void DocumentLibraryViewController::showPrompts() {
    auto delegate = std::static_pointer_cast<DocumentLibraryViewController>(shared_from_this());
    // Runs at each appearance of the screen, so Settings decides whether the question is due. The
    // alerts are kept as members because the answer is told apart by comparing addresses.
    if (Settings::shouldPromptForRating()) {
        m_rateAlert = std::make_shared<platform::AlertView>(
            platform::localized("Review App"),
            platform::localized(
                "Would you like to rate Folivan? We would also appreciate it if you could tell us "
                "how you use the app."),
            delegate, platform::localized("No thanks"),
            std::vector<std::string>{ platform::localized("Rate it in AppStore"),
                                      platform::localized("Contact us") });
        m_rateAlert->show();
    }
    // Shown at most once in the life of this screen, even if the user stays a new one for longer.
    if (Settings::isNewUser() && !m_firstTimeUseShown && Device::isIPad()) {
        m_newUserAlert = std::make_shared<platform::AlertView>(
            platform::localized("Welcome to Folivan"),
            platform::localized("Do you want to define the upload settings now?"), delegate,
            platform::localized("Cancel"), std::vector<std::string>{ platform::localized("OK") });
        m_newUserAlert->show();
        m_firstTimeUseShown = true;
    }
}

// Index 0 is the cancel button and the others count from 1: for the rating, 1 opens the store and
// 2 a support request; for the welcome, 1 opens the settings.
void DocumentLibraryViewController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) {
    if (&alert == m_rateAlert.get()) {
        if (index == 1) {
            auto address = reviewAddress();
            if (!address.empty()) {
                platform::Launcher::openTellingFailure(address, platform::localized("Review App"));
            } else {
                // Has no delegate, since there is nothing to do when it is closed.
                std::make_shared<platform::AlertView>(
                    platform::localized("Review App"),
                    platform::localized(
                        "The store is not set up: configuration.plist needs app_store_host and "
                        "app_store_id."),
                    std::weak_ptr<platform::AlertViewDelegate>(), platform::localized("Ok"),
                    std::vector<std::string>())
                    ->show();
            }
        } else if (index == 2) {
            SupportRequest::open(*this, SupportRequest::libraryAddressKey);
        }
    } else if (&alert == m_newUserAlert.get() && index == 1) {
        settingsButtonTouched();
    }
}

// Gives an empty string when the host or the id is not configured, and the caller then names the
// two keys to the user instead of opening a broken address.
std::string DocumentLibraryViewController::reviewAddress() {
    auto host = platform::Configuration::string("app_store_host");
    auto id = platform::Configuration::string("app_store_id");
    if (host.empty() || id.empty()) return "";
    std::string base = "itms-apps://" + host + "/WebObjects/MZStore.woa";
    return base + "/wa/viewContentsUserReviews?" + "type=Purple+Software&id=" + id;
}

// ---- Buttons ----

void DocumentLibraryViewController::cameraButtonTouched() {
    auto camera = m_cameraPicker.lock();
    auto navigation = navigationController();
    if (!camera || !navigation) return;
    // Cleared before the camera is shown, so that it holds no document from its last use.
    camera->setLastDocumentUUID(std::nullopt);
    navigation->pushViewController(camera, true);
}

namespace {

// Gives the screen a navigation controller of its own, so it has its own bar and stack apart from
// the library's. A null screen, which a factory may return, is not presented.
void presentInOwnNavigation(platform::ViewController& from,
                            const std::shared_ptr<platform::ViewController>& screen) {
    if (!screen) return;
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
    from.presentViewController(navigation, true);
}

}  // namespace

void DocumentLibraryViewController::settingsButtonTouched() {
    KES_LOG("open up settings view");
    if (m_neighbours.makeSettings) presentInOwnNavigation(*this, m_neighbours.makeSettings());
}

void DocumentLibraryViewController::importButtonTouched() {
    // A new menu for each touch, kept as a member so that updateDevices can refresh it while it is
    // open. The devices known now are put in at once, as updateDevices is told only about later
    // changes.
    m_importMenu = std::make_shared<ImportMenu>(platform::TableView::Style::Grouped);
    if (auto& lookup = m_neighbours.scanLookup)
        m_importMenu->setScanDevices(ImportScanDevice::importScanners(lookup->devices()));
    auto navigation = std::make_shared<platform::NavigationController>(m_importMenu);
    navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
    navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

// Passes the scan devices on to the import menu, the indicator on the import button and the page
// library, each only if it exists. The page library is reached by a dynamic cast, because the
// member's type doesn't promise that it takes scan devices. viewDidAppear calls this directly too,
// to catch up.
void DocumentLibraryViewController::updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) {
    if (m_importMenu) m_importMenu->setScanDevices(ImportScanDevice::importScanners(devices));
    if (m_importIndicator) m_importIndicator->setHidden(devices.empty());
    if (auto pages = std::dynamic_pointer_cast<ScanLookupProtocol>(m_pageController))
        pages->updateDevices(devices);
}

void DocumentLibraryViewController::moreAppsTapped() {
    if (m_neighbours.showAppList) m_neighbours.showAppList(*this);
}

}  // namespace folivan
