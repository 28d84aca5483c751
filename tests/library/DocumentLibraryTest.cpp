// The library screen over a real local store (and a simulated iCloud one): the category it shows, the
// list its rebuild makes on the document thread, search, and what taps, deletes and drops do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "capture/ImportMenu.h"
#include "core/Device.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "library/DocumentLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/ThumbnailScrollSection.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/services/Launcher.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "scanner/ScanDevice.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "tests/library/GridFixture.h"
#include "tests/support/TextContrast.h"

namespace folivan::testing {
namespace {

// Finds the word in titles, and in pages only for documents named in pageHits.
struct FakeWord : SearchWord {
    // Compared as a plain, case-sensitive substring of the document's name. An empty text would
    // match each document, since find() then returns 0.
    std::string text;
    // Document names, not UUIDs or page texts. A document listed here is a page hit whatever text
    // was typed.
    std::set<std::string> pageHits;
    bool isContainedInTitleOrTags(Document& document) override {
        // Tags are not looked at: a test that needs a tag hit has to extend this fake first.
        return document.documentName().find(text) != std::string::npos;
    }
    bool searchDocument(Document& document) override { return pageHits.count(document.documentName()) > 0; }
};

// Holds one library screen inside a navigation controller in the fixture's window. The usual order
// in a test is local(), then the documents, then showLibrary(), and from there a wait after each
// action, because the list is built off the main thread and a check made too early would read the
// previous one.
class DocumentLibraryTest : public GridFixture {
protected:
    // The recorded thread violations are cleared last, so the list that TearDown compares with an
    // empty one starts after the set-up.
    void SetUp() override {
        GridFixture::SetUp();
        ThreadManager::start();
        platform::MainThreadChecker::clearViolations();
    }

    // Works in an order: turn back, let the running rebuilds end, drop the static hooks, release
    // the screens, settle, and then look at the thread violations, so that work done while the
    // screens go away is covered by that check too.
    void TearDown() override {
        // Turned back while the screens that turned are there to be told.
        platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
        // Guarded because a test may have failed before it made a library, or may have reset it.
        if (m_library) waitForRebuilds();
        // The maker and the default camera belong to the process, not to this fixture. Left in
        // place they would reach the tests that run afterwards.
        SearchWord::setMaker({});
        platform::CaptureDevice::setDefaultDevice(nullptr);
        // The navigation controller shares ownership of the library, so it is let go first.
        // Resetting m_library alone would not release the screen.
        m_navigation.reset();
        m_library.reset();
        settle();
        // This is the check behind the tests that call the library off the main thread: they need
        // no thread assertions of their own, since a view touched on the wrong thread is reported
        // here.
        EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
        GridFixture::TearDown();
        Device::detectDevice();  // the device kind of the restored profile
    }

    // A document of the category with the pages, committed quietly so no rebuild is triggered by it.
    std::string makeDocument(const std::shared_ptr<DocumentStore>& store, const std::string& name, int pages,
                             std::int64_t modified, const char* category = DocumentPreset::classUuid) {
        // Takes the store as an argument so that the same helper fills the local and the iCloud
        // store.
        auto document = store->createNewDocumentForCategory(category);
        document->setDocumentName(name);
        for (int i = 0; i < pages; ++i) store->createNewPageForDocument(document);
        // Set after the name and the pages, so this is the time that gets committed whatever those
        // steps put there. The expected newest-first orders rest on it.
        document->setLastModified(modified);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string. After a failed commit the UUID is still handed back and
        // the test goes on.
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }

    // Also used a second time within one test, after m_navigation and m_library were reset, to see
    // what a new screen takes from the stored settings or from the device.
    void showLibrary(LibraryNeighbours neighbours = {}) {
        m_library = std::make_shared<DocumentLibraryViewController>(std::move(neighbours));
        m_navigation = std::make_shared<platform::NavigationController>(m_library);
        m_window->setRootViewController(m_navigation);
        // The screen has to appear before the wait below: a wait begun while no rebuild is pending
        // yet would end at once, with the grid still empty.
        settle();
        waitForRebuilds();
    }

    // Waits in the order the work flows: first the list made on the document thread, then the
    // passes of the grid that takes it over, then what is left for the main thread.
    void waitForRebuilds() {
        // A failed ASSERT leaves this helper but not the test that called it. After a timeout the
        // test goes on and its own checks usually fail as well, so read the first failure.
        ASSERT_TRUE(pump([&] { return m_library->pendingRebuilds() == 0; }));
        waitForPasses(*m_library->thumbScroll());
        settle();
    }

    // Needed after documents or files were changed behind the screen's back, as with
    // makeDocument's silent commit. The reload mark comes first, then the update that acts on it.
    void rebuild() {
        m_library->setNeedsReload();
        m_library->updateView(false);
        waitForRebuilds();
    }

    // May be null when the grid has no section, for instance once the last document is deleted.
    // Ask again after a rebuild instead of keeping the pointer.
    std::shared_ptr<ThumbnailScrollSection> section() {
        return m_library->thumbScroll()->sectionForKey(DocumentLibraryViewController::sectionKey, false);
    }

    // Titles of the shown tiles in display order.
    std::vector<std::string> shownTitles() {
        // Tiles that a search ruled out stay in the section with skip() set, so they are filtered
        // here. With three documents and two hits the section still has three buttons and this
        // gives two titles.
        std::vector<std::string> titles;
        auto list = section();
        // An empty grid gives an empty list, so a comparison fails with a readable message instead
        // of a crash.
        if (!list) return titles;
        for (const auto& button : list->buttonPositions())
            if (!button->skip()) titles.push_back(button->title());
        return titles;
    }

    // A document whose pages have thumbnails on disk, in four light shades.
    std::string makeDocumentWithPictures(const std::shared_ptr<DocumentStore>& into, const std::string& name,
                                         int pages, std::int64_t modified) {
        // The document is committed first, because the thumbnail paths come from its pages, which
        // have to exist by then.
        auto uuid = makeDocument(into, name, pages, modified);
        int i = 0;
        for (const auto& page : into->documentForUUID(uuid)->sortedPages()) {
            // Pages take the shades in order and start over after four, so the first page has
            // shades[0]. The checks of a stack's top page rely on that.
            const auto& shade = shades[i++ % 4];
            // JPEG is lossy, so the colours read back later are compared with a tolerance and not
            // for equality.
            auto path = makeJpeg(page->pageUUID(), 90, 120, shade[0], shade[1], shade[2]);
            std::filesystem::copy_file(path, page->thumbnailFileURL(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return uuid;
    }
    // Each later shade differs from the first by more than the tolerance of 12 in at least one
    // channel: by 25, 17 and 15 at the widest. A stack drawn with the wrong page on top is
    // therefore noticed. Keep that distance when changing a value.
    static constexpr std::uint8_t shades[][3] = {
        { 235, 232, 220 }, { 210, 225, 240 }, { 240, 215, 205 }, { 220, 240, 215 }
    };

    // To be called after waitForRebuilds(): the queue can be empty simply because the tiles that
    // fill it are not there yet. The settle afterwards lets the loaded pictures reach their views.
    void waitForThumbnails() {
        ASSERT_TRUE(pump([&] { return m_library->thumbScroll()->openQueue()->operationCount() == 0; }, 30));
        settle();
    }

    // The picture's RGB at a point of the screen's view.
    static std::array<int, 3> rgbAt(const platform::Image& image, platform::Point point) {
        // The point is used directly as a pixel position, cut to whole numbers and not checked
        // against the size. That fits pictures with one pixel to a point, not the doubled one that
        // expectTheLibraryDrawn reads. Of the four bytes of a pixel the last is left out.
        const auto& bitmap = image.bitmap();
        const std::uint8_t* pixel = bitmap.row(static_cast<int>(point.y)) + 4 * static_cast<int>(point.x);
        return { pixel[0], pixel[1], pixel[2] };
    }

    std::shared_ptr<ThumbnailButton> tile(const std::string& uuid) {
        // Needs an existing section. Where the last document may be gone, test section() first, as
        // the delete test does.
        return section()->buttonForKey(uuid, false);
    }

    // The library as the window shows it, upright or turned: its grid stands on the orientation's ground
    // picture stretched over it (read down the left margin, clear of the tiles), the top page of every
    // stack shows at its tile, and the titles and labels read against that ground.
    void expectTheLibraryDrawn(const std::string& name, const char* ground) {
        // Names the picture in each failure message, since a test calls this once upright and once
        // turned.
        SCOPED_TRACE(name);
        const auto& grid = m_library->thumbScroll();
        auto background = grid->backgroundImage();
        // Compares the image objects and not their pixels, so it holds as long as named() hands
        // out the same object for the same name.
        ASSERT_EQ(background, platform::BundleImage::named(ground));
        writePicture(*m_window, name + ".png");
        // The screen is read at twice its size, which is why the points below are multiplied by 2.
        // The two numbers have to change together.
        ReadScreen screen = readScreen(*m_window, 2);
        const auto& picture = screen.picture;
        auto at = [&](platform::Point point) {
            const std::uint8_t* p =
                picture.row(static_cast<int>(point.y * 2)) + 4 * static_cast<int>(point.x * 2);
            return std::array<int, 3>{ p[0], p[1], p[2] };
        };
        // In the window's coordinates, like the picture, because a null view as the target stands
        // for the window.
        const platform::Rect area = grid->convertRect(grid->bounds(), nullptr);
        const auto& drawn = background->bitmap();
        // The samples are counted and compared at the end, so a wrong ground gives one failure and
        // not one for each height.
        int samples = 0, onGround = 0;
        // Below the phone's category tabs, which the grid shows at its top.
        for (double y = area.minY() + 40; y < area.maxY() - 4; y += 16) {
            const auto window = at({ 8, y });
            // The picture is stretched over the grid, so a sample is looked up by its share of the
            // way: a quarter of the way down the grid is compared with the row a quarter of the
            // way down the picture, and the column is found the same way.
            const std::uint8_t* want =
                drawn.row(static_cast<int>((y - area.minY()) / area.height() * drawn.height())) +
                4 * static_cast<int>((8 - area.minX()) / area.width() * drawn.width());
            bool same = true;
            // Scaling blends neighbouring pixels, so a difference of up to 6 in a channel still
            // counts as the same colour.
            for (int c = 0; c < 3; ++c) same = same && std::abs(window[c] - want[c]) <= 6;
            ++samples;
            onGround += same;
        }
        // Without this a grid of almost no height would pass with nothing compared. Ten samples
        // need a grid more than 188 points high: 40 at the top, nine steps of 16, and 4 at the
        // bottom.
        EXPECT_GE(samples, 10);
        EXPECT_EQ(onGround, samples) << "the grid's margin is not its ground picture";
        const double side = grid->thumbWidth();
        int stacks = 0;
        for (const auto& button : section()->buttonPositions()) {
            // Tiles that are not shown have no place in the picture to compare.
            if (!button->isShown()) continue;
            platform::Rect frame = button->superview()->convertRect(button->frame(), nullptr);
            // A point low on the stack and a little left of its middle: with thumbnails 100 wide,
            // 15 to the left and 38 below the tile's centre.
            platform::Point page{ frame.midX() - 0.15 * side, frame.midY() + 0.38 * side };
            // A tile can be shown and still have this point scrolled out of the grid, where the
            // picture holds something else.
            if (!area.contains(page)) continue;
            ++stacks;
            auto top = at(page);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(top[c], shades[0][c], 12) << button->title() << "'s top page, channel " << c;
            // A title under the toolbar is not seen.
            if (frame.maxY() + 40 > area.maxY()) continue;
            // Looked up by its text on the screen, so the titles in a test that calls this should
            // differ from one another.
            const ReadText* title = screen.find(button->title());
            // Both parts are needed before the next line: the text may not be found at all, or be
            // found without a contrast value.
            ASSERT_TRUE(title && title->contrast) << button->title() << " is not drawn";
            EXPECT_GE(*title->contrast, title->needed) << button->title();
        }
        // Guards the loop above, which would also pass if it had skipped every tile.
        EXPECT_GE(stacks, 2);
        for (const auto& label : grid->monthLabels()) {
            // A label whose centre is scrolled out of the grid is left out, as its text cannot be
            // expected in the picture.
            if (!area.contains(label->superview()->convertRect(label->frame(), nullptr).centre())) continue;
            const ReadText* read = screen.find(label->text());
            ASSERT_TRUE(read && read->contrast) << label->text() << " is not drawn";
            EXPECT_GE(*read->contrast, read->needed) << label->text();
        }
    }

    // Null until showLibrary() or the test itself makes the screen. It stays alive after the
    // test's body, up to TearDown, so neighbours that capture a test's local variables must not be
    // called any more by then.
    std::shared_ptr<DocumentLibraryViewController> m_library;
    std::shared_ptr<platform::NavigationController> m_navigation;
};

TEST_F(DocumentLibraryTest, FirstAppearanceShowsDocumentsByTimeAndSwipesSkipAutodetect) {
    local();
    showLibrary();
    EXPECT_EQ(m_library->preset()->uuid(), DocumentPreset::classUuid);
    EXPECT_EQ(m_library->sortMethod(), 0);
    EXPECT_EQ(m_library->categorySegments()->selectedSegmentIndex(), 0);
    EXPECT_EQ(m_library->categorySegments()->numberOfSegments(), 5u);

    m_library->modeSwipe(1);  // right, from the first category past Autodetect
    // The category at the far end is reached in one swipe, so the swipes go round in a ring and
    // both directions are tried at its seam.
    EXPECT_EQ(m_library->preset()->uuid(), MiscPreset::classUuid);
    m_library->modeSwipe(2);  // left, from the last
    EXPECT_EQ(m_library->preset()->uuid(), DocumentPreset::classUuid);
    waitForRebuilds();

    // Read after the wait, so that the rebuilds of the two swipes are already counted and cannot
    // be taken for one started by setPreset.
    int started = m_library->rebuildsStarted();
    // The manager's list is one ahead of the tabs: its index 2 is the tab 1 in the test of a
    // category chosen off the main thread. Index 1 is thus the category of tab 0, which is already
    // shown.
    m_library->setPreset(PresetManager::instance().presetAt(1));
    waitForRebuilds();
    EXPECT_EQ(m_library->rebuildsStarted(), started) << "the same kind of category starts no rebuild";
    // A document without a tile has no place to open from, and -1 says so.
    EXPECT_EQ(m_library->curtainBoundary("no-such-document"), -1.0);
}

TEST_F(DocumentLibraryTest, TheLibraryTurnsWithTheDeviceAndTakesTheTurnedColumnsAndWidth) {
    local();
    showLibrary();
    EXPECT_EQ(m_library->thumbScroll()->numberOfColumns(), 2);
    // Turning a 320 by 568 phone makes the width 568, which has room for a third column.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeRight, 0);
    settle();
    EXPECT_EQ(m_library->interfaceOrientation(), platform::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(m_library->view()->bounds().width(), 568);
    EXPECT_EQ(m_library->thumbScroll()->numberOfColumns(), 3);
    EXPECT_EQ(m_library->categorySegments()->frame().width(), 568)
        << "the category tabs span the turned screen";
    // Turned back as well, so that a width or a column count kept from the turned screen would
    // show.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
    settle();
    EXPECT_EQ(m_library->thumbScroll()->numberOfColumns(), 2);
    EXPECT_EQ(m_library->categorySegments()->frame().width(), 320);
}

TEST_F(DocumentLibraryTest, OverAScreenThatHidTheBarsTheLibraryShowsThemBlack) {
    local();
    auto camera = std::make_shared<platform::ViewController>();
    // Built by hand and not with showLibrary(), because the library has to come on top of another
    // screen whose bars are already hidden when it appears.
    m_navigation = std::make_shared<platform::NavigationController>(camera);
    m_window->setRootViewController(m_navigation);
    m_navigation->setNavigationBarHidden(true, false);
    platform::Application::shared().setStatusBarHidden(true);
    settle();

    m_library = std::make_shared<DocumentLibraryViewController>(LibraryNeighbours{});
    m_navigation->pushViewController(m_library, false);
    settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
    EXPECT_EQ(m_navigation->navigationBar().barStyle(), platform::BarStyle::Black);
    EXPECT_EQ(m_navigation->toolbar().barStyle(), platform::BarStyle::Black);
    EXPECT_EQ(m_library->toolBar()->barStyle(), platform::BarStyle::Black);
    // The appearance has started a rebuild. It is waited for although the test looks at the bars
    // alone.
    waitForRebuilds();
}

TEST_F(DocumentLibraryTest, ACategoryChosenOffTheMainThreadChangesTheViewsOnIt) {
    auto store = local();
    makeDocument(store, "Till slip", 1, 1000, ReceiptPreset::classUuid);
    showLibrary();
    // The call itself is made on another thread. That the title, the tabs and the tiles were
    // changed on the main one is checked by TearDown's look at the violations.
    offMain([&] { m_library->setPreset(PresetManager::instance().presetAt(2)); });
    waitForRebuilds();
    EXPECT_EQ(m_library->title(), PresetManager::instance().presetAt(2)->pluralName());
    EXPECT_EQ(m_library->categorySegments()->selectedSegmentIndex(), 1);
    // What is stored is the index of the tab, 1, and not the index 2 that the category has in the
    // manager's list.
    EXPECT_EQ(Settings::storedPresetSegmentIndex(), 1);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Till slip" });
}

TEST_F(DocumentLibraryTest, BothStoresMixInOneListWithTheCloudBadge) {
    auto store = local();
    // Comes before cloudInstance(), so that the cloud store asked for is the simulated one.
    withCloud();
    auto cloud = DocumentStore::cloudInstance();
    auto older = makeDocument(store, "Older", 1, 1000);
    // Its time lies between the two local documents. Lists of the two stores put one after the
    // other, without a common sort, could not give the expected order.
    auto inCloud = makeDocument(cloud, "Cloud", 2, 2000);
    auto newest = makeDocument(store, "Newest", 1, 3000);
    // The newest of the four, so it would head the list if the category were not checked.
    makeDocument(store, "Receipt", 1, 4000, ReceiptPreset::classUuid);
    showLibrary();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{ "Newest", "Cloud", "Older" }));
    EXPECT_TRUE(tile(inCloud)->cloudBadge());
    EXPECT_FALSE(tile(newest)->cloudBadge());
    EXPECT_FALSE(tile(older)->cloudBadge());
    EXPECT_TRUE(m_library->emptyPicture()->isHidden());
}

TEST_F(DocumentLibraryTest, WithoutICloudOnlyTheLocalStoreIsAsked) {
    auto store = local();
    // No withCloud() here: the rebuild has to finish and show the local documents without a second
    // store to ask.
    makeDocument(store, "Here", 1, 1000);
    showLibrary();
    EXPECT_FALSE(Settings::isCloudAvailable());
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Here" });
}

TEST_F(DocumentLibraryTest, ByNamePutsUnnamedLastTiesNewestFirstAndHidesMonthLabels) {
    auto store = local();
    // It has the latest time and an empty name. Sorting by time would put it first, and so would a
    // plain comparison of names, so its place at the end shows the rule at work.
    auto unnamed = makeDocument(store, "", 1, 9000);
    auto oldB = makeDocument(store, "B", 1, 1000);
    auto newB = makeDocument(store, "B", 1, 5000);
    makeDocument(store, "A", 1, 2000);
    showLibrary();
    m_library->sortSegments()->setSelectedSegmentIndex(1);
    // The handler is called directly, in place of a touch on the selector. The selection has to be
    // set before it, since that is what it stores.
    m_library->sortSegmentChanged();
    waitForRebuilds();
    EXPECT_EQ(Settings::storedSortingMode(), 1);
    EXPECT_TRUE(m_library->thumbScroll()->hideSectionLabels());
    std::vector<std::string> order;
    // Told apart by tag, which is the document's UUID, because two of the tiles have the same
    // title.
    for (const auto& button : section()->buttonPositions()) order.push_back(button->tag());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1], newB);
    EXPECT_EQ(order[2], oldB);
    EXPECT_EQ(order[3], unnamed);
}

TEST_F(DocumentLibraryTest, SevenPagesGiveFiveThumbnailsAndTheCountSeven) {
    auto store = local();
    auto uuid = makeDocument(store, "Long", 7, 1000);
    showLibrary();
    ASSERT_TRUE(tile(uuid));
    // The stack is limited to five pictures, but the number on the tile is that of all the pages
    // and must not be taken from the pictures.
    EXPECT_EQ(tile(uuid)->images().size(), 5u);
    EXPECT_EQ(tile(uuid)->pageCountCircleValue(), 7);
}

TEST_F(DocumentLibraryTest, ATileOffScreenMakesItsFilesInTheWindowAndReadsThePictureAsItIsThen) {
    auto store = local();
    std::vector<std::string> uuids;
    // The times go down as i goes up, so the list keeps the order of making: D0 is at the top, and
    // D39, uuids.back(), is the last tile, far outside the window.
    for (int i = 0; i < 40; ++i)
        uuids.push_back(makeDocumentWithPictures(store, "D" + std::to_string(i), 2, 5000 - i));
    showLibrary();
    waitForThumbnails();
    auto last = tile(uuids.back());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->isShown());
    EXPECT_TRUE(last->cloudImageFiles().empty()) << "a tile out of the window holds no file objects";
    EXPECT_EQ(last->pageCountCircleValue(), 2);

    const auto& scroll = m_library->thumbScroll()->scroll();
    // The offset alone is not enough: the layout makes the grid work out which tiles are in the
    // window, and their pictures are then loaded on a queue.
    auto scrollTo = [&](double y) {
        scroll->setContentOffset({ 0, y });
        m_window->layoutIfNeeded();
        settle();
        waitForThumbnails();
    };
    // Gives -1 in each channel while a picture is missing, which is too far from any shade to pass
    // near(). A tile that has not loaded thus fails the check instead of crashing it.
    auto topPicture = [&](const std::shared_ptr<ThumbnailButton>& button) -> std::array<int, 3> {
        auto pictures = button->images();
        if (pictures.size() != 2 || !pictures[0]->image() || !pictures[1]->image()) return { -1, -1, -1 };
        // The middle of the 90 by 120 thumbnail.
        return rgbAt(*pictures[0]->image(), { 45, 60 });
    };
    // The tolerance of 8 allows for the JPEG. It still keeps the old picture and the new one
    // apart, as shades[0] and shades[2] differ by 17 in green and 15 in blue.
    auto near = [](std::array<int, 3> got, const std::uint8_t(&want)[3]) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - want[c]) > 8) return false;
        return true;
    };
    // The furthest the list can scroll: its whole height less the part that is visible.
    const double bottom = scroll->contentSize().height - scroll->bounds().height();
    const double before = scroll->contentOffset().y;
    // The curtain over a document out of the window still opens from its tile's place, below the screen
    // by as much as the list must scroll to show it.
    const double boundary = m_library->curtainBoundary(uuids.back());
    EXPECT_GT(boundary, m_library->view()->bounds().height());
    scrollTo(bottom);
    EXPECT_TRUE(last->isShown());
    // Scrolling down moves the tile up by the same distance, so a list scrolled by 3000 points
    // must give a boundary 3000 smaller. Half a point is allowed for rounding.
    EXPECT_NEAR(m_library->curtainBoundary(uuids.back()), boundary - (bottom - before), 0.5);
    EXPECT_TRUE(near(topPicture(last), shades[0]));

    // Off screen again, its first page gets a new picture: the rebuild leaves it none of the files it read,
    // so back on screen it shows the new one.
    scrollTo(0);
    EXPECT_FALSE(last->isShown());
    // The first in page order, which is the page drawn on top of the stack.
    auto first = store->documentForUUID(uuids.back())->sortedPages().front();
    std::filesystem::copy_file(makeJpeg("changed", 90, 120, shades[2][0], shades[2][1], shades[2][2]),
                               first->thumbnailFileURL(), std::filesystem::copy_options::overwrite_existing);
    // The file was replaced directly on the disk, so the screen has not been told of it and has to
    // be asked to reload.
    rebuild();
    // The point of the test: files kept over the rebuild would bring the old picture back once the
    // tile is scrolled into view.
    EXPECT_TRUE(last->cloudImageFiles().empty());
    scrollTo(bottom);
    EXPECT_TRUE(near(topPicture(last), shades[2]));
}

// Chosen far down a long list, another category shows its documents from its top, not the black past the
// end of its shorter list.
TEST_F(DocumentLibraryTest, ACategoryChosenFarDownTheListShowsItsDocuments) {
    auto store = local();
    for (int i = 0; i < 40; ++i) makeDocument(store, "D" + std::to_string(i), 1, 5000 - i);
    makeDocument(store, "Till slip", 1, 1000, ReceiptPreset::classUuid);
    showLibrary();
    const auto& grid = m_library->thumbScroll();
    grid->scroll()->setContentOffset(
        { 0, grid->scroll()->contentSize().height - grid->scroll()->bounds().height() });
    settle();
    // A precondition: with a list too short to scroll far, the checks below would pass without
    // showing anything.
    ASSERT_GT(grid->scroll()->contentOffset().y, 1000);
    m_library->setPreset(PresetManager::instance().presetAt(2));
    waitForRebuilds();
    // ASSERT, because the next line takes the front of the list, which must not be empty.
    ASSERT_EQ(shownTitles(), std::vector<std::string>{ "Till slip" });
    EXPECT_TRUE(section()->buttonPositions().front()->isShown()) << "the receipt is out of sight";
    EXPECT_EQ(grid->scroll()->contentOffset().y, grid->startTop());
}

TEST_F(DocumentLibraryTest, AnEmptyCategoryShowsItsPictureAndLeavesEditing) {
    local();
    showLibrary();
    // Switched on first, so that the category without documents has something to end.
    m_library->setEditing(true, false);
    m_library->setPreset(PresetManager::instance().presetAt(2));
    waitForRebuilds();
    EXPECT_FALSE(m_library->emptyPicture()->isHidden());
    EXPECT_DOUBLE_EQ(m_library->emptyPicture()->alpha(), 0.5);
    // This is the duration of whichever animation ran last, so the check has to stay before
    // anything else that animates.
    EXPECT_DOUBLE_EQ(platform::Animation::lastDuration(), 0.25);
    EXPECT_FALSE(m_library->isEditing());
}

TEST_F(DocumentLibraryTest, SearchMarksTitleAndPageHitsAndDimsTheRest) {
    auto store = local();
    auto title = makeDocument(store, "Invoice March", 1, 3000);
    auto page = makeDocument(store, "Scan", 1, 2000);
    auto miss = makeDocument(store, "Letter", 1, 1000);
    // Set before any text is entered, so that the words made for the search are the fake ones.
    SearchWord::setMaker([](const std::string& text) {
        auto word = std::make_shared<FakeWord>();
        word->text = text;
        // "Scan" does not contain the text "Invoice", so this document can be found through its
        // pages alone.
        word->pageHits = { "Scan" };
        return word;
    });
    showLibrary();
    m_library->searchTextChanged("Invoice");
    waitForRebuilds();
    // The states seen here are 2 for a hit, 1 for a miss and 0 when there is no search. A title
    // hit and a page hit end in the same state.
    EXPECT_EQ(tile(title)->searchState(), 2);
    EXPECT_EQ(tile(page)->searchState(), 2);
    EXPECT_EQ(tile(miss)->searchState(), 1);
    // A miss keeps its tile, dimmed to half, and is marked to be skipped. It is not taken out of
    // the section.
    EXPECT_TRUE(tile(miss)->skip());
    EXPECT_DOUBLE_EQ(tile(miss)->alpha(), 0.5);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{ "Invoice March", "Scan" }));

    m_library->searchTextChanged("");
    waitForRebuilds();
    // An empty text ends the search and is not a search for nothing. The tiles go back to 0, where
    // a match of everything would have left them at 2.
    EXPECT_FALSE(m_library->searchText());
    EXPECT_EQ(tile(miss)->searchState(), 0);
    EXPECT_EQ(shownTitles().size(), 3u);
}

TEST_F(DocumentLibraryTest, KeystrokesFilterTheLastListWithoutRebuildingItAndFollowItsRebuilds) {
    auto store = local();
    auto march = makeDocument(store, "Invoice March", 1, 3000);
    makeDocument(store, "Letter", 1, 1000);
    showLibrary();
    // Taken once the first list is done. Equal again after the keystroke, it shows that the text
    // was matched against the list already there.
    int rebuilds = m_library->rebuildsDone();
    m_library->searchTextChanged("Inv");
    waitForRebuilds();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Invoice March" });
    EXPECT_EQ(m_library->rebuildsDone(), rebuilds) << "a keystroke only matches";

    // A change of the store rebuilds the list; the next keystroke filters the new one.
    makeDocument(store, "Invoice April", 1, 4000);
    // One document comes and one goes, so a filter still working on the old list would show March
    // and miss April.
    ASSERT_TRUE(store->deleteDocument(march));
    // Lets the store write the deletion before the list is read again.
    store->commitThread();
    rebuild();
    // The search from before is still on during the rebuild. The longer text is then matched
    // against the new documents.
    m_library->searchTextChanged("Invo");
    waitForRebuilds();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Invoice April" });
    m_library->searchTextChanged("");
    waitForRebuilds();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{ "Invoice April", "Letter" }));
}

TEST_F(DocumentLibraryTest, TheSearchBarFiltersAsTypedAndItsCancelRowEndsTheSearch) {
    auto store = local();
    makeDocument(store, "Invoice", 1, 2000);
    makeDocument(store, "Letter", 1, 1000);
    showLibrary();
    m_library->searchButtonTouched();
    auto bar = m_library->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), m_library->view().get());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(bar->barStyle(), platform::BarStyle::Black);
    EXPECT_EQ(bar->frame().width(), m_library->view()->bounds().width());
    // Typed on the keyboard, which delivers to the first responder, so the path from the bar to
    // the filter is tested and not the filter alone.
    platform::Keyboard::shared().type("Inv");
    waitForRebuilds();
    EXPECT_EQ(m_library->searchText(), "Inv");
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Invoice" });

    // Return puts the keyboard away but keeps the search. The bar has to stay usable, since its
    // Cancel is then the way out.
    platform::Keyboard::shared().pressReturn();
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_TRUE(bar->cancelButton()->isEnabled()) << "the cancel button stays usable after the search key";
    // Brings the keyboard back, with its row of buttons, for the Cancel below.
    m_library->searchButtonTouched();
    EXPECT_EQ(m_library->searchBar(), bar) << "the bar is made once";
    auto accessory =
        std::dynamic_pointer_cast<platform::Toolbar>(platform::Keyboard::shared().accessoryView());
    // The cast gives null when the row is missing or is something other than a toolbar.
    ASSERT_TRUE(accessory);
    auto cancel = accessory->items().back();
    EXPECT_EQ(cancel->title(), "Cancel");
    cancel->tap();
    waitForRebuilds();
    // Taken off the screen but not destroyed: the library keeps the bar, so its text has to be
    // cleared for the next search.
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    EXPECT_FALSE(m_library->searchText());
    EXPECT_EQ(shownTitles().size(), 2u);

    // The next search starts empty, whichever Cancel ended the last one.
    for (bool barsOwn : { false, true }) {
        SCOPED_TRACE(barsOwn ? "the bar's Cancel" : "the keyboard's Cancel");
        m_library->searchButtonTouched();
        // Read before anything is typed, when text left from the search before would still be
        // there.
        EXPECT_EQ(bar->text(), "");
        platform::Keyboard::shared().type("Let");
        waitForRebuilds();
        EXPECT_EQ(m_library->searchText(), "Let");
        if (barsOwn) {
            bar->cancelButton()->sendActionsForControlEvents(platform::TouchUpInside, nullptr);
        } else {
            auto keyboardCancel =
                std::dynamic_pointer_cast<platform::Toolbar>(platform::Keyboard::shared().accessoryView());
            ASSERT_TRUE(keyboardCancel);
            keyboardCancel->items().back()->tap();
        }
        waitForRebuilds();
        EXPECT_EQ(bar->text(), "");
        EXPECT_FALSE(m_library->searchText());
    }
}

TEST_F(DocumentLibraryTest, TheEditButtonSaysDoneWhileEditing) {
    makeDocument(local(), "Invoice", 1, 2000);
    showLibrary();
    auto edit = m_library->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(edit);
    edit->tap();
    EXPECT_EQ(edit->title(), "Done");
    EXPECT_TRUE(m_window->findView("Done")) << "the bar shows it";
    // Ended by a call and not by the button, so the title has to follow the editing state and not
    // count the taps.
    m_library->setEditing(false, false);
    EXPECT_EQ(edit->title(), "Edit") << "editing ended elsewhere";
}

TEST_F(DocumentLibraryTest, TenQuickTextChangesLeaveTheGridOfTheLast) {
    auto store = local();
    for (int i = 0; i < 10; ++i) makeDocument(store, "Doc " + std::to_string(i), 1, 1000 + i);
    showLibrary();
    int rebuilds = m_library->rebuildsDone();
    // No wait between the changes, so earlier matches may still be running when later texts
    // arrive. Each text fits exactly one document, and a result that came late or out of order
    // would show as another title.
    for (int i = 0; i < 10; ++i) m_library->searchTextChanged("Doc " + std::to_string(i));
    waitForRebuilds();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{ "Doc 9" });
    EXPECT_EQ(m_library->rebuildsDone(), rebuilds) << "keystrokes rebuild nothing";
}

TEST_F(DocumentLibraryTest, OnePageOpensTheFlipBookSeveralThePageLibrary) {
    auto store = local();
    auto single = makeDocument(store, "One", 1, 2000);
    auto several = makeDocument(store, "Two", 2, 1000);
    std::vector<std::string> opened;
    // The neighbours stand in for the screens the library opens. Each notes its call with the UUID
    // and returns an empty controller to push.
    LibraryNeighbours neighbours;
    neighbours.makePageFlipBook = [&](const std::shared_ptr<Page>& page, const auto&) {
        opened.push_back("book " + page->document()->documentUUID());
        return std::make_shared<platform::ViewController>();
    };
    neighbours.makePageLibrary = [&](const std::string& uuid, const auto&, const auto&) {
        opened.push_back("library " + uuid);
        return std::make_shared<platform::ViewController>();
    };
    showLibrary(neighbours);

    m_library->setEditing(true, false);
    // Called with the editing state on first. Both clicks that count come after it, so the list of
    // openings starts empty.
    m_library->thumbnailImageClicked(single);
    EXPECT_TRUE(opened.empty()) << "editing blocks opening";
    m_library->setEditing(false, false);

    m_library->thumbnailImageClicked(single);
    settle();
    // Back to the library before the second click, so that the stack at the end holds the library
    // and one screen above it.
    m_navigation->popViewController(false);
    settle();
    m_library->thumbnailImageClicked(several);
    settle();
    // Compared as a whole, which also shows that neither click opened both screens.
    EXPECT_EQ(opened, (std::vector<std::string>{ "book " + single, "library " + several }));
    EXPECT_EQ(m_navigation->viewControllers().size(), 2u);
    m_navigation->popViewController(false);
    settle();
}

TEST_F(DocumentLibraryTest, DeleteAsksAndRemovesOnlyOnTheDestructiveButton) {
    auto store = local();
    auto uuid = makeDocument(store, "Gone", 1, 1000);
    showLibrary();
    m_library->thumbnailDeleteClicked(uuid);
    EXPECT_FALSE(m_library->tagForDeletion()) << "outside editing nothing is asked";
    m_library->setEditing(true, false);
    // The same call as before, now while editing, and this time it brings up the question.
    m_library->thumbnailDeleteClicked(uuid);
    auto sheet = m_library->deleteSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->superview(), m_library->view().get());
    EXPECT_EQ(sheet->actionSheetStyle(), platform::ActionSheet::Style::BlackOpaque);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
    platform::TouchInjector finger(*m_window);
    // Cancel first, with the document still there afterwards, and then the same question again for
    // the button that deletes.
    EXPECT_TRUE(finger.tapText("Cancel"));
    EXPECT_TRUE(store->documentForUUID(uuid));
    m_library->thumbnailDeleteClicked(uuid);
    EXPECT_TRUE(finger.tapText("Delete Document"));
    EXPECT_FALSE(m_library->deleteSheet()->isVisible());
    EXPECT_FALSE(store->documentForUUID(uuid));
    // The document leaves the store at once, the tile with a later rebuild. As it was the last one
    // the whole section may go, so section() is tested before tile() uses it.
    ASSERT_TRUE(pump([&] { return !section() || !tile(uuid); }));
}

TEST_F(DocumentLibraryTest, TheScannerDotAndTheImportMenuFollowTheScannerList) {
    local();
    showLibrary();
    auto dot = m_library->importIndicator();
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isHidden());
    auto office = std::make_shared<ScanDevice>("Office", "office.local.", "10.0.0.1");
    auto hall = std::make_shared<ScanDevice>("Hall", "hall.local.", "10.0.0.2");
    // Called before the menu exists, so this list is for the dot alone.
    m_library->updateDevices({ office });
    EXPECT_FALSE(dot->isHidden());
    EXPECT_LT(dot->frame().width(), dot->image()->size().width) << "the dot is shown at two thirds";

    m_library->importButtonTouched();
    settle();
    auto menu = m_library->importMenu();
    ASSERT_TRUE(menu);
    // One button for the photo library. With two scanners it becomes 1 + 2 = 3, and with none it
    // is 1 again.
    EXPECT_EQ(menu->buttons().size(), 1u) << "without a scanner list the menu offers the photo library";
    m_library->updateDevices({ office, hall });
    EXPECT_EQ(menu->buttons().size(), 3u) << "later lists reach the kept menu";
    m_library->updateDevices({});
    EXPECT_TRUE(dot->isHidden());
    EXPECT_EQ(menu->buttons().size(), 1u);
    // The menu was presented over the library, so it is closed before the screens are released.
    m_library->dismissViewController(false);
    settle();
}

TEST_F(DocumentLibraryTest, DropOnTheSameStoreAppendsThePagesInOrder) {
    auto store = local();
    auto target = makeDocument(store, "Target", 2, 2000);
    auto dropped = makeDocument(store, "Dropped", 3, 1000);
    std::vector<std::string> moved;
    // Noted before the drop, because the document they are read from no longer exists afterwards.
    for (const auto& page : store->documentForUUID(dropped)->sortedPages()) moved.push_back(page->pageUUID());
    showLibrary();
    m_library->thumbnailDropped(dropped, target);
    // The dropped document disappears once its pages have moved, so its absence is the sign that
    // the target can be read.
    ASSERT_TRUE(pump([&] { return !store->documentForUUID(dropped); }));
    auto pages = store->documentForUUID(target)->sortedPages();
    ASSERT_EQ(pages.size(), 5u);
    // The target had two pages, so the moved ones are expected at 2, 3 and 4, in their old order.
    for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(pages[2 + i]->pageUUID(), moved[i]);
}

TEST_F(DocumentLibraryTest, ARefusedDropMergesNothingAndTheTileComesBack) {
    auto store = local();
    auto target = makeDocument(store, "Target", 1, 2000);
    auto other = makeDocument(store, "Other", 1, 1000);
    showLibrary();
    // The target's UUID belongs to no store, so there is nothing to append to and the drop has to
    // be undone.
    m_library->thumbnailDropped(other, "missing-target");
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Corrupted document, store == NIL"));
    ASSERT_TRUE(tile(other));
    // A tile left marked as deleted would be missing from the list although its document is still
    // there.
    EXPECT_FALSE(tile(other)->isDelete());
    waitForRebuilds();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{ "Target", "Other" }));
    EXPECT_TRUE(store->documentForUUID(target));
}

TEST_F(DocumentLibraryTest, TheRatingPromptComesOncePerMarkAndOnlyInTheFirstRun) {
    local();
    Settings::setIsNewUser(false);
    // 35 scans are past both marks tested below, so what holds the prompt back is the user not
    // being new.
    for (int i = 0; i < 35; ++i) Settings::incrementScanCount();
    showLibrary();
    EXPECT_FALSE(m_library->rateAlert()) << "an updated user is not asked";

    Settings::setIsNewUser(true);
    // Back to zero, otherwise the 35 scans from above would be added to the 15.
    Settings::resetScanCount();
    for (int i = 0; i < 15; ++i) Settings::incrementScanCount();
    m_library->showPrompts();
    auto first = m_library->rateAlert();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Review App");
    first->dismissWithClickedButtonIndex(0, false);
    m_library->showPrompts();
    // The alert object is kept after it was dismissed, so the same pointer means that no second
    // one was made.
    EXPECT_EQ(m_library->rateAlert(), first) << "asked once for the first mark";
    // 15 and 16 make 31 scans, which passes the second mark.
    for (int i = 0; i < 16; ++i) Settings::incrementScanCount();
    m_library->showPrompts();
    EXPECT_NE(m_library->rateAlert(), first) << "asked again after the 31st scan";
    m_library->rateAlert()->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(m_library->newUserAlert()) << "a phone leaves the first-use prompt to the camera";
}

TEST_F(DocumentLibraryTest, RatingOpensTheConfiguredReviewPageAndContactTheRequestPage) {
    local();
    // Written before the answers are given: the hosts and the number in the expected addresses
    // come from this file.
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "app_store_host", "store.example" },
                                                                        { "app_store_id", "123456" },
                                                                        { "support_host", "help.example" } }),
                                  platform::Sandbox::configurationPath());
    std::vector<std::string> opened;
    // The recorder takes the addresses in place of the desktop, so no browser is started. It
    // refers to a local list and is therefore removed again before the test ends.
    platform::Launcher::setRecorder([&](const std::string& target) { opened.push_back(target); });
    Settings::setIsNewUser(true);
    for (int i = 0; i < 11; ++i) Settings::incrementScanCount();
    showLibrary();
    ASSERT_TRUE(m_library->rateAlert());
    // Button 1 is the review and button 2 the contact. The handler is called directly, so both
    // answers can be given to the same alert.
    m_library->alertViewClickedButtonAtIndex(*m_library->rateAlert(), 1);
    m_library->alertViewClickedButtonAtIndex(*m_library->rateAlert(), 2);
    m_library->rateAlert()->dismissWithClickedButtonIndex(1, false);
    platform::Launcher::setRecorder({});
    EXPECT_EQ(opened, (std::vector<std::string>{ "itms-apps://store.example/WebObjects/MZStore.woa/wa/"
                                                 "viewContentsUserReviews?type=Purple+Software&id=123456",
                                                 "https://help.example/anonymous_requests/new" }));

    // Without that configuration each answer says what is missing instead of doing nothing.
    platform::PropertyList::write(platform::Value(platform::Dictionary{}),
                                  platform::Sandbox::configurationPath());
    m_library->alertViewClickedButtonAtIndex(*m_library->rateAlert(), 1);
    EXPECT_TRUE(m_window->findView(
        "The store is not set up: configuration.plist needs app_store_host and app_store_id."));
    m_library->alertViewClickedButtonAtIndex(*m_library->rateAlert(), 2);
    EXPECT_TRUE(
        m_window->findView("Support is not set up: configuration.plist needs support_host for the support "
                           "site, or mail_outbox, mail_sender and library_support_address for mail."));
    EXPECT_EQ(opened.size(), 2u);
}

// The store's address goes to xdg-open; when no application of the desktop takes it, or xdg-open is not
// there, an alert says what could not be opened and why, not that the store is not set up.
TEST_F(DocumentLibraryTest, ARatingAnswerThatCannotBeOpenedIsToldInAnAlert) {
    local();
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "app_store_host", "store.example" },
                                                                        { "app_store_id", "123456" } }),
                                  platform::Sandbox::configurationPath());
    // Copied into a string at once, because the pointer from getenv may no longer hold once setenv
    // has run. An unset variable gives null, which a string cannot be made from.
    const std::string bin = m_root + "/bin", path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::filesystem::create_directories(bin);
    const std::string review =
        "itms-apps://store.example/WebObjects/MZStore.woa/wa/"
        "viewContentsUserReviews?type=Purple+Software&id=123456";
    const struct {
        const char* opener;  // the body of xdg-open's script; none: not installed
        std::string told;
    } cases[] = {
        { "exit 4", review + " could not be opened: no application of this desktop opens it." },
        { nullptr, review + " could not be opened: xdg-open, which hands addresses to the desktop's "
                            "applications, is not installed." },
    };
    Settings::setIsNewUser(true);
    for (int i = 0; i < 11; ++i) Settings::incrementScanCount();
    showLibrary();
    ASSERT_TRUE(m_library->rateAlert());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        // Removes the script of the round before, so that the case without an opener really finds
        // none.
        std::filesystem::remove(bin + "/xdg-open");
        if (c.opener) {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\n" << c.opener << "\n";
            // Closed before it is run: the text has to be on the disk, and Linux refuses to
            // execute a file that is still open for writing.
            script.close();
            std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        }
        // The folder replaces the whole path and is not put in front of it, so an xdg-open
        // installed on the machine cannot be found. The script still runs, as it names its shell
        // by full path.
        setenv("PATH", bin.c_str(), 1);
        m_library->alertViewClickedButtonAtIndex(*m_library->rateAlert(), 1);
        // The answer of the opener comes later, so it is waited for. The result is kept, and not
        // asserted here, so that the path is restored first in any case.
        const bool told = pump([&] { return m_window->findView(c.told) != nullptr; }, 10);
        setenv("PATH", path.c_str(), 1);
        EXPECT_TRUE(told);
        EXPECT_FALSE(m_window->findView(
            "The store is not set up: configuration.plist needs app_store_host and app_store_id."));
        // Clears the message of this round. The rating alert stays, because the next round answers
        // it again.
        for (const auto& alert : m_window->descendantsOfType<platform::AlertView>())
            if (alert != m_library->rateAlert()) alert->dismissWithClickedButtonIndex(0, false);
        settle();
    }
}

TEST_F(DocumentLibraryTest, OnATabletTheFirstUsePromptComesOnceAndOKOpensTheSettings) {
    // Comes before the library is made, which chooses its bars and prompts by the kind of device.
    useTablet();
    local();
    Settings::setIsNewUser(true);
    int settingsMade = 0;
    LibraryNeighbours neighbours;
    neighbours.makeSettings = [&] {
        ++settingsMade;
        return std::make_shared<platform::ViewController>();
    };
    showLibrary(neighbours);
    auto prompt = m_library->newUserAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), "Welcome to Folivan");
    // Index 1 is OK, which makes the settings screen through the neighbour.
    m_library->alertViewClickedButtonAtIndex(*prompt, 1);
    prompt->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(settingsMade, 1);
    m_library->showPrompts();
    // The prompt was answered and is still the same object, so showPrompts() made no second one.
    EXPECT_EQ(m_library->newUserAlert(), prompt) << "once per library screen";
    // The settings were presented over the library and are closed before the screens go.
    m_library->dismissViewController(false);
    settle();
}

TEST_F(DocumentLibraryTest, TheBackdropDrawsTheStacksWhereTheTilesAreAndNeedsItsBitmap) {
    auto store = local();
    auto first = makeDocumentWithPictures(store, "Invoice", 3, 2000);
    makeDocumentWithPictures(store, "Letter", 1, 1000);
    showLibrary();
    waitForThumbnails();
    // Needs the thumbnails loaded, as the colour checked below is that of the first page's
    // picture.
    auto backdrop = m_library->backdropImage(platform::InterfaceOrientation::Portrait);
    ASSERT_TRUE(backdrop);
    // One pixel to a point. That is what lets rgbAt() take positions in the view as they are.
    EXPECT_EQ(backdrop->bitmap().width(), static_cast<int>(m_library->view()->bounds().width()));
    EXPECT_EQ(backdrop->bitmap().height(), static_cast<int>(m_library->view()->bounds().height()));
    auto button = tile(first);
    // Converted from the scrolling content to the library's view, because the backdrop covers that
    // view.
    platform::Point centre =
        button->superview()->convertPoint(button->frame().centre(), m_library->view().get());
    auto top = rgbAt(*backdrop, centre);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(top[c], shades[0][c], 12) << "the top page of the stack, channel " << c;
    // Beside the stacks lies the grid's ground picture, stretched over the whole view.
    auto ground = m_library->thumbScroll()->backgroundImage();
    ASSERT_EQ(ground, platform::BundleImage::named("background-iphone5"));
    const auto& drawn = ground->bitmap();
    const platform::Size size = m_library->view()->bounds().size;
    for (double y = 10; y < size.height; y += 40) {
        auto seen = rgbAt(*backdrop, { 8, y });
        // The same lookup by share as in expectTheLibraryDrawn, here over the height of the whole
        // view and not that of the grid.
        const std::uint8_t* want = drawn.row(static_cast<int>(y / size.height * drawn.height())) +
                                   4 * static_cast<int>(8 / size.width * drawn.width());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[c], want[c], 6) << "the ground at y " << y << ", channel " << c;
    }
    // Checked here as well as in TearDown, so that a violation caused by drawing the backdrop is
    // reported next to it.
    EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});

    // A width of 70000 is far more than a screen has, so the bitmap is refused. The caller has to
    // cope with a null picture.
    m_library->view()->setBounds({ 0, 0, 70000, 568 });
    EXPECT_FALSE(m_library->backdropImage(platform::InterfaceOrientation::Portrait))
        << "a bitmap beyond the allowed size gives no backdrop";
    // The real size again, since TearDown still turns and lays out this screen.
    m_library->view()->setBounds({ 0, 0, 320, 568 });
}

// Writes library_phone.png and library_phone_turned.png into the test's working folder: the library of a
// phone with four documents whose thumbnails are on disk, one of them in iCloud, upright and turned.
TEST_F(DocumentLibraryTest, PictureOfThePhoneLibrary) {
    auto store = local();
    withCloud();
    // Read as seconds since 1970, the four times fall in two neighbouring months, two documents in
    // each. The two pairs lie exactly 31 days apart.
    makeDocumentWithPictures(store, "Invoice", 3, 1739620800);
    makeDocumentWithPictures(DocumentStore::cloudInstance(), "Contract", 2, 1739520800);
    makeDocumentWithPictures(store, "Letter", 1, 1736942400);
    makeDocumentWithPictures(store, "Notes", 4, 1736842400);
    showLibrary();
    waitForThumbnails();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{ "Invoice", "Contract", "Letter", "Notes" }));
    expectTheLibraryDrawn("library_phone", "background-iphone5");
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeRight, 0);
    // The turn lays the tiles out anew and can bring others into the window, so both waits are
    // repeated before the second picture.
    waitForRebuilds();
    waitForThumbnails();
    expectTheLibraryDrawn("library_phone_turned", "background-iphone5");
}

// Writes library_tablet.png and library_tablet_turned.png into the test's working folder: a tablet's
// library of six documents, the category selector in the navigation bar and the sort selector in the
// toolbar, upright and turned.
TEST_F(DocumentLibraryTest, PictureOfTheTabletLibrary) {
    useTablet();
    // Replaces the fixture's phone-sized window. It has to be done before showLibrary(), which
    // puts its screen into m_window.
    m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 768, 1024));
    m_window->makeKeyAndVisible();
    auto store = local();
    const char* names[] = { "Invoice", "Contract", "Letter", "Notes", "Tax 2024", "Lease" };
    // The page counts run 1, 2, 3, 4, 1, 2, and each document is nine days older than the one
    // before, so they cover 45 days and keep the order of the names.
    for (int i = 0; i < 6; ++i)
        makeDocumentWithPictures(store, names[i], 1 + i % 4, 1739620800 - i * 86400 * 9);
    showLibrary();
    waitForThumbnails();
    EXPECT_EQ(shownTitles().size(), 6u);
    expectTheLibraryDrawn("library_tablet", "ipad-bg-portrait@2x");
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeLeft, 0);
    waitForRebuilds();
    waitForThumbnails();
    expectTheLibraryDrawn("library_tablet_turned", "ipad-bg-landscape@2x");
    // Upside down is upright as far as the shape goes, so the portrait ground is expected and no
    // third picture.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::PortraitUpsideDown, 0);
    settle();
    EXPECT_EQ(m_library->thumbScroll()->backgroundImage(),
              platform::BundleImage::named("ipad-bg-portrait@2x"));
}

// The sort selector's pictures: on a tablet the chosen order's is light and the other's dimmed, swapped at
// every change and chosen from the stored order at the start; on a phone both stay light.
TEST_F(DocumentLibraryTest, TheSortPicturesShowTheChosenOrderLightOnATablet) {
    local();
    // Asked anew at each check, because the library and its selector are replaced during the test.
    auto pictures = [&] {
        const auto& sort = m_library->sortSegments();
        return std::pair{ sort->segment(0)->image(), sort->segment(1)->image() };
    };
    auto named = [](const char* time, const char* name) {
        return std::pair{ platform::BundleImage::named(time), platform::BundleImage::named(name) };
    };
    // If pictures were missing, null would equal null and the comparisons below would pass. So all
    // four are first shown to exist.
    for (const char* picture : { "time", "time_dark", "ATOZ", "atoz_dark" })
        ASSERT_TRUE(platform::BundleImage::named(picture)) << picture;
    auto choose = [&](int index) {
        m_library->sortSegments()->setSelectedSegmentIndex(index);
        m_library->sortSegmentChanged();
        waitForRebuilds();
    };
    showLibrary();
    EXPECT_EQ(pictures(), named("time", "ATOZ")) << "phone";
    // Both checked and kept: the order stored here on the phone is the one the tablet's library
    // starts with below.
    choose(1);
    EXPECT_EQ(pictures(), named("time", "ATOZ")) << "phone, by name";
    // Both references go, so that the next showLibrary() makes a new screen that has to read the
    // stored order.
    m_navigation.reset();
    m_library.reset();
    settle();

    useTablet();
    showLibrary();
    EXPECT_EQ(pictures(), named("time_dark", "ATOZ")) << "the stored order is by name";
    // From here the pictures have to swap with the choice, in both directions.
    choose(0);
    EXPECT_EQ(pictures(), named("time", "atoz_dark"));
    choose(1);
    EXPECT_EQ(pictures(), named("time_dark", "ATOZ"));
    // Stores the order by time, so the last library starts from the other value than the tablet's
    // first one did.
    choose(0);
    m_navigation.reset();
    m_library.reset();
    settle();
    showLibrary();
    EXPECT_EQ(pictures(), named("time", "atoz_dark")) << "the stored order is by time";
}

// On a tablet the library's bar offers the camera only when the device has one.
TEST_F(DocumentLibraryTest, OnATabletTheCameraButtonIsThereOnlyWithACamera) {
    useTablet();
    local();
    showLibrary();
    EXPECT_FALSE(m_library->navigationItem().leftBarButtonItem()) << "no camera, and a Camera button";
    // A new library is made, because this test looks at the bar a screen has from its start and
    // not at a camera appearing while it is open.
    m_navigation.reset();
    m_library.reset();
    settle();
    // The default device is shared by the whole process. TearDown sets it back to none.
    platform::CaptureDevice::setDefaultDevice(std::make_shared<platform::CaptureDevice>(
        std::make_shared<platform::SceneFrameSource>(), platform::CaptureDevice::Capabilities{}));
    showLibrary();
    auto camera = m_library->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->title(), "Camera");
}

}  // namespace
}  // namespace folivan::testing
