// The page library over a real local store on a phone whose screen shows 320 x 416 under the navigation
// bar: the curtain's frames as it opens and closes, the page list its builds make on the document thread,
// and what taps, deletes, moves and drops do to the pages.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>

#include "capture/ImportMenu.h"
#include "capture/StillCameraPicker.h"
#include "core/Device.h"
#include "core/ThreadManager.h"
#include "export/SendMenu.h"
#include "library/CurtainWidget.h"
#include "library/DocumentDetailsViewController.h"
#include "library/PageLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/ThumbnailScrollSection.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/SceneFrameSource.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchInjector.h"
#include "scanner/ScanDevice.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "tests/library/GridFixture.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

using platform::Rect;

// The library screen as the page library sees it: a cut height, a picture and a search text.
struct FakeLibrary : PageLibraryProtocol, SearchControlProtocol {
    // Open() overwrites this before it builds the screen. A test passes -1 for a document that the
    // library does not show.
    double cut{ 200 };
    std::optional<std::string> text;
    std::shared_ptr<const platform::Image> picture;
    // Counts the requests for a picture, so that a test can tell that one change asks for exactly
    // one more.
    int backdrops{ 0 };

    // Hands out the same picture for either orientation, and null as long as the test has painted
    // none.
    std::shared_ptr<const platform::Image> backdropImage(platform::InterfaceOrientation) override {
        ++backdrops;
        return picture;
    }
    double curtainBoundary(const std::string&) override { return cut; }
    std::optional<std::string> searchText() const override { return text; }
    void setSearchText(const std::optional<std::string>& newText) override { text = newText; }
};

// Finds the word in the pages whose recognised text holds it.
struct PageTextWord : SearchWord {
    std::string text;
    // Titles and whole documents never match, so the marks on the tiles can come only from the
    // text of the pages.
    bool isContainedInTitleOrTags(Document&) override { return false; }
    bool searchDocument(Document&) override { return false; }
    // The comparison is case-sensitive, and an empty text would be found in every page.
    bool searchPage(Page& page) override { return page.simpleOcrData().find(text) != std::string::npos; }
};

// Each open() replaces the start screen, the navigation controller and the page library, so one
// test can open several in turn; the other helpers act on the latest. What open() hands over
// (camera, neighbours, search text) has to be set before it is called.
class PageLibraryTest : public GridFixture {
protected:
    // The base comes first: it sets up the sandbox, the phone profile and the virtual clock. Its
    // 568-point window is then replaced by the shorter one from which the frames in these tests
    // are worked out.
    void SetUp() override {
        GridFixture::SetUp();
        // A 480-point phone screen: 416 points below the status bar and the navigation bar.
        m_window = std::make_shared<platform::Window>(Rect(0, 0, 320, 460));
        m_window->makeKeyAndVisible();
        ThreadManager::start();
        // Starts the list of violations empty, so that the check in TearDown speaks for this test
        // alone.
        platform::MainThreadChecker::clearViolations();
        // The block captures the fixture, so TearDown has to remove the observer, registered under
        // the same pointer, before the fixture goes away.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, ThreadDatabaseChangeNotification, nullptr,
            [this](const platform::Notification&) { ++m_changes; });
    }

    // The order matters: running builds end while their screen still exists, then the search maker
    // and the default camera, which are shared by all tests, are cleared, then the screens go. The
    // base comes near the end because it puts the clock-independent state, such as the device
    // profile and the sandbox, back.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        if (m_pages) waitForBuilds();
        SearchWord::setMaker({});
        platform::CaptureDevice::setDefaultDevice(nullptr);
        m_navigation.reset();
        m_pages.reset();
        m_start.reset();
        settle();
        // Checked after the last settle(), so that work still queued when the screens were dropped
        // counts too.
        EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
        GridFixture::TearDown();
        // Has to follow the base's TearDown, which restores the device profile. Detecting earlier
        // would carry a tablet set by useTablet() into the next test.
        Device::detectDevice();
    }

    // Turns the main loop while it waits, so it is for the main thread; work given to offMain()
    // asks for localInstance() directly.
    std::shared_ptr<DocumentStore> local() {
        auto store = DocumentStore::localInstance();
        require(pump([&] { return store->isReady(); }), "the local store did not become ready");
        return store;
    }

    // A document of the category with the pages, committed quietly.
    std::string makeDocument(int pages, const char* category = DocumentPreset::classUuid) {
        auto store = local();
        auto document = store->createNewDocumentForCategory(category);
        document->setDocumentName("Pages");
        for (int i = 0; i < pages; ++i) store->createNewPageForDocument(document);
        document->setLastModified(1736942400);
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }

    // Gives the order as the store has it, while shownPages() gives the order in the grid; tests
    // compare the two. A missing document gives an empty list.
    std::vector<std::string> pageUUIDs(const std::string& documentUUID) {
        std::vector<std::string> uuids;
        if (auto document = local()->documentForUUID(documentUUID))
            for (const auto& page : document->sortedPages()) uuids.push_back(page->pageUUID());
        return uuids;
    }

    // Pushes the page library of the document without animation, as the library does, over a stand-in
    // of the library screen; the curtain is open when this returns, unless told otherwise.
    void open(const std::string& documentUUID, double cut = 200, bool finishOpening = true) {
        // The cut has to be in place before the push, since the curtain's frames depend on it.
        m_library->cut = cut;
        m_start = std::make_shared<platform::ViewController>();
        m_navigation = std::make_shared<platform::NavigationController>(m_start);
        m_window->setRootViewController(m_navigation);
        settle();
        // The neighbours are handed over here, so a test that wants its own page viewer sets its
        // maker before open().
        m_pages = std::make_shared<PageLibraryViewController>(m_neighbours);
        m_pages->setDocumentUUID(documentUUID);
        m_pages->setDelegate(m_library);
        m_pages->setSearchParent(m_library);
        if (m_camera) m_pages->setCameraPicker(m_camera);
        // The document, delegate, search parent and camera are all set before the push that brings
        // the screen up, so its first build already has them.
        m_navigation->pushViewController(m_pages, false);
        if (finishOpening) {
            settle();
            waitForBuilds();
        } else {
            // Until the curtain has started opening.
            ASSERT_TRUE(pump([&] { return m_pages->closeButton() && !m_pages->closeButton()->isEnabled(); }));
        }
    }

    // Waits in the order in which the work follows on: a build on the other thread, the grid's
    // passes that lay out its result, then the animations of those passes. Needs a screen whose
    // view is loaded, as it uses its grid.
    void waitForBuilds() {
        ASSERT_TRUE(pump([&] { return m_pages->pendingBuilds() == 0; }));
        waitForPasses(*m_pages->thumbScroll());
        settle();
    }

    // Lets the 0.4 s change notice of a commit arrive and the build it starts finish.
    void waitForChange() {
        // Half a second of virtual time covers the 0.4 s delay. Without it waitForBuilds() could
        // return at once, because no build is pending before the notice arrives.
        platform::RunLoop::main().runFor(0.5);
        waitForBuilds();
    }

    // Can give null, which shownPages() allows for; the tests that use the result directly do so
    // after open() has waited for the builds.
    std::shared_ptr<ThumbnailScrollSection> section() {
        return m_pages->thumbScroll()->sectionForKey(PageLibraryViewController::sectionKey, false);
    }

    // The tag of a tile is the UUID of its page, so the result compares directly with pageUUIDs().
    // No section and an empty section both give an empty list.
    std::vector<std::string> shownPages() {
        std::vector<std::string> keys;
        if (auto list = section())
            for (const auto& button : list->buttonPositions()) keys.push_back(button->tag());
        return keys;
    }

    std::vector<std::int64_t> numbers(const std::vector<std::string>& uuids) {
        std::vector<std::int64_t> result;
        for (const auto& uuid : uuids) {
            auto page = local()->pageForUUID(uuid);
            // A missing page gives -2, which no test expects, so the comparison fails with a
            // readable list and the other numbers keep their places.
            result.push_back(page ? page->pageNumber() : -2);
        }
        return result;
    }

    // Looks through the whole stack, so it stays true while another screen lies on top of the page
    // library.
    bool onStack() const {
        const auto& stack = m_navigation->viewControllers();
        return std::find(stack.begin(), stack.end(), m_pages) != stack.end();
    }

    // Lives through every open() of a test, so its picture, text and count carry over from one
    // opened screen to the next.
    std::shared_ptr<FakeLibrary> m_library{ std::make_shared<FakeLibrary>() };
    PageLibraryNeighbours m_neighbours;
    // Empty unless a test sets it, and then open() gives the page library no camera.
    std::shared_ptr<StillCameraPicker> m_camera;
    std::shared_ptr<platform::ViewController> m_start;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::shared_ptr<PageLibraryViewController> m_pages;
    // Counts the store's change notices since the start of the test; a test that wants an exact
    // number sets it to 0 first.
    int m_changes{ 0 };
};

// A picture whose pixel colours come from the function.
std::shared_ptr<const platform::Image> paint(
    int width, int height, const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerRow, which may be more than 4 * width. The cast makes the
        // product a std::size_t before it can overflow an int.
        std::uint8_t* row = bitmap.mutablePixels() + static_cast<std::size_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < width; ++x) {
            auto rgb = colour(x, y);
            row[4 * x] = rgb[0];
            row[4 * x + 1] = rgb[1];
            row[4 * x + 2] = rgb[2];
            // Four bytes a pixel, red first; 255 makes each pixel opaque.
            row[4 * x + 3] = 255;
        }
    }
    // The pixels move into the image, so the bitmap must not be used after this.
    return std::make_shared<platform::Image>(std::move(bitmap));
}

// Uses EXPECT rather than ASSERT, so that one run reports each side that is off, and names the
// case, as the tests call it in a loop.
void expectFrame(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x()) << what;
    EXPECT_DOUBLE_EQ(actual.y(), expected.y()) << what;
    EXPECT_DOUBLE_EQ(actual.width(), expected.width()) << what;
    EXPECT_DOUBLE_EQ(actual.height(), expected.height()) << what;
}

// The grid takes three quarters of the 416 points (312), centred under the 44-point bar: top 30. The
// upper half ends at the grid's top and the lower one starts at its bottom (342), each at least 100 high.
TEST_F(PageLibraryTest, TheCurtainOpensAroundTheGrid) {
    struct Case {
        double cut;
        Rect upper, lower;
    };
    // For the cut at 200 the upper half is 200 high and ends at 30, so it starts at 30 - 200 =
    // -170; the lower one gets the remaining 416 - 200 = 216. For -1 both get 416 / 2 = 208, and
    // the upper one starts at 30 - 208 = -178.
    const Case cases[] = {
        { 200, { 0, -170, 320, 200 }, { 0, 342, 320, 216 } },
        { 380, { 0, -250, 320, 380 }, { 0, 342, 320, 100 } },  // 36 left below the cut: 100 shown
        { -1, { 0, -178, 320, 208 }, { 0, 342, 320, 208 } },   // not shown in the library: the middle
    };
    auto uuid = makeDocument(2);
    for (const auto& c : cases) {
        open(uuid, c.cut);
        std::string what = "cut " + std::to_string(c.cut);
        // Every expected frame rests on this size, 460 less the 44 points of the bar, so the test
        // stops here if it differs.
        ASSERT_EQ(m_pages->view()->bounds().size, (platform::Size{ 320, 416 }));
        expectFrame(m_pages->upperSlide()->frame(), c.upper, what + ", upper");
        expectFrame(m_pages->lowerSlide()->frame(), c.lower, what + ", lower");
        expectFrame(m_pages->thumbScroll()->frame(), { 0, 30, 320, 312 }, what + ", grid");
        // The toolbar takes the last 44 points, 416 - 44 = 372. The grid is centred in what is
        // left: (372 - 312) / 2 = 30.
        EXPECT_DOUBLE_EQ(m_pages->toolBar()->frame().y(), 372) << what;
        EXPECT_TRUE(m_pages->canClose());
        EXPECT_TRUE(m_pages->closeButton()->isEnabled());
        EXPECT_FALSE(m_pages->thumbScroll()->clipsToBounds()) << "clipping only while opening";
        // Both halves hold the whole picture. Pinned at the top left the upper one keeps the
        // picture's top in place, and pinned at the bottom left the lower one keeps its bottom,
        // without scaling.
        EXPECT_EQ(m_pages->upperSlide()->imageView()->contentMode(), platform::ContentMode::TopLeft);
        EXPECT_EQ(m_pages->lowerSlide()->imageView()->contentMode(), platform::ContentMode::BottomLeft);
        waitForBuilds();
    }
}

// Closing, each half goes to the cut; near an edge it keeps 100 points of picture: a cut at 50 leaves the
// upper half the band from 0 to 100, one at 380 puts the lower half's top 36 + 100 above the bottom.
TEST_F(PageLibraryTest, TheCurtainClosesAtTheCutAndThenTheScreenGoes) {
    struct Case {
        double cut;
        Rect upper, lower;
    };
    const Case cases[] = {
        { 50, { 0, 0, 320, 100 }, { 0, 50, 320, 366 } },
        { 380, { 0, 0, 320, 380 }, { 0, 344, 320, 136 } },
    };
    auto uuid = makeDocument(2);
    for (const auto& c : cases) {
        open(uuid, c.cut);
        // The frames are read right after this call: they already hold the values where the
        // animation ends, although the screen leaves the stack only after settle().
        m_pages->dismiss();
        std::string what = "cut " + std::to_string(c.cut);
        EXPECT_FALSE(m_pages->closeButton()->isEnabled()) << what;
        expectFrame(m_pages->upperSlide()->frame(), c.upper, what + ", upper");
        expectFrame(m_pages->lowerSlide()->frame(), c.lower, what + ", lower");
        // The grid shrinks to a strip one point high at the cut, for the first case at 50, and the
        // toolbar moves just below the visible 416 points.
        expectFrame(m_pages->thumbScroll()->frame(), { 0, c.cut, 320, 1 }, what + ", grid");
        EXPECT_DOUBLE_EQ(m_pages->toolBar()->frame().y(), 416) << what;
        EXPECT_TRUE(onStack()) << "popped only once the curtain is closed";
        m_pages->dismiss();  // closing already: nothing more
        settle();
        EXPECT_FALSE(onStack()) << what;
        // What remains is the start screen that open() put at the root.
        EXPECT_EQ(m_navigation->viewControllers().size(), 1u) << "the screen below stays";
        EXPECT_FALSE(m_pages->closeButton()->isEnabled());
    }
}

TEST_F(PageLibraryTest, ATapOnAHalfClosesButNothingClosesWhileOpening) {
    auto uuid = makeDocument(2);
    // Returns while the curtain is still opening, the state this test needs; the assertion below
    // makes sure that it has not finished already.
    open(uuid, 200, false);
    ASSERT_FALSE(m_pages->canClose());
    EXPECT_FALSE(m_pages->closeButton()->isEnabled());
    m_pages->dismiss();
    // Lets the opening run to its end. Had the close merely been put off, the screen would be gone
    // by now.
    settle();
    EXPECT_TRUE(onStack()) << "closing during the opening is ignored";
    waitForBuilds();

    // The halves show above the grid (0 to 30) and between it and the toolbar (342 to 372); the screen's
    // view starts under the 44-point bar.
    platform::TouchInjector finger(*m_window);
    finger.tap({ 160, 44 + 355 });
    settle();
    EXPECT_FALSE(onStack());

    open(uuid, 200);
    // The first tap, 355 points down the view, hit the strip of the lower half. This one, 15
    // points down, hits the upper half's, so the screen is opened anew in between.
    finger.tap({ 160, 44 + 15 });
    settle();
    EXPECT_FALSE(onStack());
}

// Back from a page, the curtain opens again once the screen has appeared: until then Close is off and a
// close does nothing, after it the curtain closes as ever.
TEST_F(PageLibraryTest, BackFromAPageNothingClosesUntilTheCurtainHasOpenedAgain) {
    open(makeDocument(2));
    m_navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    settle();
    // This pop is animated, unlike the push, so the checks that follow run while the screen is
    // still on its way back.
    m_navigation->popViewController(true);
    EXPECT_FALSE(m_pages->canClose());
    EXPECT_FALSE(m_pages->closeButton()->isEnabled()) << "Close is on while the screen comes back";
    m_pages->dismiss();
    settle();
    EXPECT_TRUE(onStack());
    EXPECT_TRUE(m_pages->canClose()) << "the curtain did not open again";
    EXPECT_TRUE(m_pages->closeButton()->isEnabled());
    m_pages->dismiss();
    settle();
    EXPECT_FALSE(onStack());
}

TEST_F(PageLibraryTest, BothHalvesShowTheLibrarysPictureAtTheirOwnEnd) {
    // Red above and blue below, divided at half the height, 208.
    m_library->picture = paint(320, 416, [](int, int y) {
        return y < 208 ? std::array<std::uint8_t, 3>{ 255, 0, 0 } : std::array<std::uint8_t, 3>{ 0, 0, 255 };
    });
    open(makeDocument(2), 200);
    // Compares pointers: each half has to show the very image the library gave, not a copy of it.
    EXPECT_EQ(m_pages->upperSlide()->image(), m_library->picture);
    EXPECT_EQ(m_pages->lowerSlide()->image(), m_library->picture);
    EXPECT_GE(m_library->backdrops, 1);
    // Opening may ask for more than one picture, so the exact count starts from here.
    int before = m_library->backdrops;
    // Posted by hand, so the 0.4 s delay of a commit does not apply and waiting for the builds is
    // enough.
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    waitForBuilds();
    EXPECT_EQ(m_library->backdrops, before + 1) << "each change takes a new picture";
}

TEST_F(PageLibraryTest, TheListShowsThePagesInOrderAndFollowsRemovals) {
    auto uuid = makeDocument(4);
    {
        auto early = std::make_shared<PageLibraryViewController>();
        // The document is set, so the view that is not loaded is the only thing that keeps this
        // screen from building.
        early->setDocumentUUID(uuid);
        platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
        EXPECT_EQ(early->pendingBuilds(), 0) << "a change before the view is loaded builds nothing";
    }
    open(uuid);
    auto pages = pageUUIDs(uuid);
    EXPECT_EQ(shownPages(), pages);
    EXPECT_TRUE(m_pages->thumbScroll()->isPagesView());
    EXPECT_TRUE(m_pages->thumbScroll()->manualSort());
    EXPECT_EQ(m_pages->thumbScroll()->numberOfColumns(), 2);
    for (const auto& button : section()->buttonPositions()) EXPECT_EQ(button->images().size(), 1u);

    // The UUIDs were read before the deletion, so the indexes below still mean the four original
    // pages.
    local()->deletePage(pages[1]);
    local()->commitThread();
    waitForChange();
    EXPECT_EQ(shownPages(), (std::vector<std::string>{ pages[0], pages[2], pages[3] }));

    local()->deleteDocument(uuid);
    local()->commitThread();
    waitForChange();
    EXPECT_TRUE(shownPages().empty()) << "a missing document gives an empty list";
}

TEST_F(PageLibraryTest, SearchMarksMatchingPagesWhileTheLibrarySearches) {
    auto uuid = makeDocument(3);
    auto pages = pageUUIDs(uuid);
    auto store = local();
    // The first and third pages hold the word and the second has no text. The commit comes before
    // open(), so that the build on the other thread can read it.
    store->pageForUUID(pages[0])->setSimpleOcrData("invoice number 12");
    store->pageForUUID(pages[2])->setSimpleOcrData("terms and invoice");
    store->commitThread();
    // Set before open(), because the first build already searches; TearDown takes the maker away
    // again.
    SearchWord::setMaker([](const std::string& text) {
        auto word = std::make_shared<PageTextWord>();
        word->text = text;
        return word;
    });
    m_library->text = "invoice";
    open(uuid);
    std::vector<int> states;
    for (const auto& button : section()->buttonPositions()) states.push_back(button->searchState());
    // A matching tile has state 2 and one that does not match has 1; without a search all have 0,
    // as checked below.
    EXPECT_EQ(states, (std::vector<int>{ 2, 1, 2 }));

    m_library->text.reset();
    // Nothing in the store changed, so no notice will start a build; the call does so directly.
    m_pages->updateView(false);
    waitForBuilds();
    for (const auto& button : section()->buttonPositions()) EXPECT_EQ(button->searchState(), 0);
}

TEST_F(PageLibraryTest, MovingAPageRenumbersAllPagesInOneCommit) {
    auto uuid = makeDocument(5);
    open(uuid);
    auto before = pageUUIDs(uuid);
    // Forgets the notices that came before, so that the count below belongs to the move alone.
    m_changes = 0;
    // Reports the move as the grid would, without dragging a tile: the last page goes to the front
    // and the other four shift back by one.
    m_pages->thumbnailReordered(before[4], nullptr, 4, section(), 0);
    std::vector<std::string> expected{ before[4], before[0], before[1], before[2], before[3] };
    // Read before the notice arrives, so the renumbering has to be done when the call returns.
    EXPECT_EQ(numbers(expected), (std::vector<std::int64_t>{ 0, 1, 2, 3, 4 }));
    waitForChange();
    EXPECT_EQ(m_changes, 1);
    EXPECT_EQ(pageUUIDs(uuid), expected);
    // The test moved no tile itself, so the new order in the grid has to come from the build after
    // the notice.
    EXPECT_EQ(shownPages(), expected);
}

TEST_F(PageLibraryTest, APageTheGridDoesNotShowYetIsNumberedAfterTheShownOnes) {
    auto uuid = makeDocument(3);
    open(uuid);
    auto shown = pageUUIDs(uuid);
    // Another thread adds a page; its notice has not come yet, so the grid does not know it.
    std::string added;
    offMain([&] {
        // The worker sets up its own context before it uses the store. It writes the UUID into a
        // local of the test, which is read only after offMain() has joined the thread.
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        auto store = DocumentStore::localInstance();
        auto page = store->createNewPageForDocumentUUID(uuid);
        // The same number as the first page's. It must not matter: the page still ends up as
        // number 3, behind the shown ones at 0, 1 and 2.
        page->setPageNumber(0);
        added = page->pageUUID();
        page->commitSilent();
    });
    // Waits until the main thread's store sees the fourth page; moving earlier would renumber
    // three pages and test nothing new.
    ASSERT_TRUE(pump([&] { return local()->documentForUUID(uuid)->pages().size() == 4; }));
    m_pages->thumbnailReordered(shown[2], nullptr, 2, section(), 0);
    EXPECT_EQ(numbers({ shown[2], shown[0], shown[1], added }), (std::vector<std::int64_t>{ 0, 1, 2, 3 }));
    waitForChange();
}

TEST_F(PageLibraryTest, SplittingAPageOffMakesADocumentOfItsOwn) {
    // A category other than the default, so that the check below shows that the new document takes
    // it over.
    auto receipt = makeDocument(2, ReceiptPreset::classUuid);
    open(receipt);
    auto pages = pageUUIDs(receipt);
    m_pages->thumbnailDroppedOnParent(pages[0]);
    // Looked up again by its old UUID: the page itself moves to the new document, and no copy is
    // made under another one.
    auto moved = local()->pageForUUID(pages[0]);
    ASSERT_TRUE(moved && moved->document());
    EXPECT_NE(moved->document()->documentUUID(), receipt);
    EXPECT_EQ(moved->document()->categoryUUID(), ReceiptPreset::classUuid);
    // The new document is dated by the page's creation, not by the moment of the split.
    EXPECT_EQ(moved->document()->lastModified(), moved->creatorDate());
    EXPECT_EQ(moved->pageNumber(), 0);
    EXPECT_EQ(pageUUIDs(receipt), std::vector<std::string>{ pages[1] });
    // The page left behind had number 1 and has to close the gap.
    EXPECT_EQ(numbers({ pages[1] }), std::vector<std::int64_t>{ 0 });
    settle();
    EXPECT_FALSE(onStack()) << "one page left: the page library closes";

    auto three = makeDocument(3);
    // The second round starts from three pages, so two are left and the screen stays open, with
    // the outer pages renumbered to 0 and 1.
    open(three);
    pages = pageUUIDs(three);
    m_pages->thumbnailDroppedOnParent(pages[1]);
    EXPECT_EQ(pageUUIDs(three), (std::vector<std::string>{ pages[0], pages[2] }));
    EXPECT_EQ(numbers({ pages[0], pages[2] }), (std::vector<std::int64_t>{ 0, 1 }));
    waitForChange();
    EXPECT_TRUE(onStack());
    EXPECT_EQ(shownPages(), (std::vector<std::string>{ pages[0], pages[2] }));
}

TEST_F(PageLibraryTest, ARefusedSplitChangesNothingAndTheTileComesBack) {
    auto uuid = makeDocument(1);
    open(uuid);
    auto page = pageUUIDs(uuid).front();
    // Taken before the drop, so that a document made by mistake would show in the comparison
    // below.
    auto documents = local()->documentList().size();
    m_pages->thumbnailDroppedOnParent(page);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("WON'T DROP LAST DOCUMENT!"));
    // The tile must not stay marked as deleted, or the page would seem gone although the store
    // still has it.
    EXPECT_FALSE(section()->buttonForKey(page, false)->isDelete());
    waitForBuilds();
    EXPECT_EQ(shownPages(), std::vector<std::string>{ page });
    EXPECT_EQ(local()->documentList().size(), documents);
    EXPECT_TRUE(onStack());

    // A drop of one page on another is just logged; the target here is not even a page's UUID.
    m_pages->thumbnailDropped(page, "another page");
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("page dropped on top of another"));
    EXPECT_EQ(pageUUIDs(uuid), std::vector<std::string>{ page });
}

TEST_F(PageLibraryTest, DeletingAsksAndOnlyTheDestructiveButtonRemovesThePageAndItsFiles) {
    auto uuid = makeDocument(3);
    auto pages = pageUUIDs(uuid);
    // The path is read now, because the page cannot be asked for it once it is deleted.
    auto thumbnail = local()->pageForUUID(pages[1])->thumbnailFileURL();
    makeJpeg("thumb", 90, 120, 200, 200, 200);
    // The file is put where the page expects its thumbnail before open(), so its disappearance
    // later can only come from the deletion.
    std::filesystem::copy_file(m_root + "/thumb.jpg", thumbnail);
    open(uuid);
    m_pages->thumbnailDeleteClicked(pages[1]);
    EXPECT_FALSE(m_pages->deleteSheet()) << "outside editing nothing is asked";

    m_pages->setEditing(true, false);
    EXPECT_EQ(m_pages->editButton()->title(), "Done");
    EXPECT_TRUE(m_window->findView("Done")) << "the bar shows that editing is on";
    EXPECT_FALSE(m_window->findView("Edit"));
    m_pages->thumbnailDeleteClicked(pages[1]);
    auto sheet = m_pages->deleteSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->superview(), m_pages->view().get()) << "a phone shows it in the screen's view";
    EXPECT_EQ(sheet->actionSheetStyle(), platform::ActionSheet::Style::BlackTranslucent);
    EXPECT_EQ(m_pages->tagForDeletion(), pages[1]);
    platform::TouchInjector finger(*m_window);
    EXPECT_TRUE(finger.tapText("Cancel"));
    EXPECT_EQ(pageUUIDs(uuid).size(), 3u);
    EXPECT_EQ(m_pages->tagForDeletion(), pages[1]) << "cancel leaves the mark";

    m_pages->thumbnailDeleteClicked(pages[1]);
    // The tap has to do all of it at once: the mark is cleared and the page and its file are gone
    // before the loop runs on. Only the grid waits for the notice.
    EXPECT_TRUE(finger.tapText("Delete Page"));
    EXPECT_FALSE(m_pages->tagForDeletion());
    EXPECT_EQ(pageUUIDs(uuid), (std::vector<std::string>{ pages[0], pages[2] }));
    EXPECT_FALSE(std::filesystem::exists(thumbnail));
    waitForChange();
    EXPECT_EQ(shownPages(), (std::vector<std::string>{ pages[0], pages[2] }));
}

TEST_F(PageLibraryTest, ATapOpensTheViewerWithTheSearchOwnerOutsideEditing) {
    std::vector<std::pair<std::string, SearchControlProtocol*>> opened;
    // Set before open(), which hands the neighbours over. The block fills a local of this test, so
    // it must not run after the test has returned.
    m_neighbours.makePageFlipBook = [&](const std::shared_ptr<Page>& page,
                                        const std::shared_ptr<SearchControlProtocol>& parent) {
        opened.emplace_back(page->pageUUID(), parent.get());
        return std::make_shared<platform::ViewController>();
    };
    auto uuid = makeDocument(2);
    open(uuid);
    auto pages = pageUUIDs(uuid);
    m_pages->setEditing(true, false);
    // In editing a click on the tile opens nothing, so the maker has not been called.
    m_pages->thumbnailImageClicked(pages[1]);
    EXPECT_TRUE(opened.empty());
    m_pages->setEditing(false, false);

    platform::TouchInjector finger(*m_window);
    // A real touch on the tile, so the way from the finger through the grid to the screen is
    // tested as well.
    ASSERT_TRUE(finger.tap(*section()->buttonForKey(pages[1], false)));
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, pages[1]);
    // FakeLibrary has two bases; the cast picks the one whose pointer the maker has recorded.
    EXPECT_EQ(opened[0].second, static_cast<SearchControlProtocol*>(m_library.get()));
    // The start screen, the page library and the viewer.
    EXPECT_EQ(m_navigation->viewControllers().size(), 3u);
    m_navigation->popViewController(false);
    settle();

    m_pages->thumbnailImageClicked("no-such-page");
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("page no-such-page not found"));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PageLibraryTest, TheBarsCarryCloseEditExportDetailsAndImportButNoCameraWithoutOne) {
    open(makeDocument(2));
    const auto& item = m_pages->navigationItem();
    EXPECT_TRUE(item.hidesBackButton());
    EXPECT_EQ(item.leftBarButtonItem()->title(), "Close");
    auto items = m_pages->toolBar()->items();
    ASSERT_EQ(items.size(), 2u) << "no camera: a space and the import button";
    EXPECT_TRUE(items[1]->customView());
    EXPECT_EQ(m_pages->toolBar()->barStyle(), platform::BarStyle::Black);

    // The camera has to be there before open(), since the toolbar is filled for a new screen. The
    // items are then read again, because those held belong to the previous one.
    platform::CaptureDevice::setDefaultDevice(std::make_shared<platform::CaptureDevice>(
        std::make_shared<platform::SceneFrameSource>(), platform::CaptureDevice::Capabilities{}));
    open(makeDocument(2));
    items = m_pages->toolBar()->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "Camera");
    items[0]->tap();  // no camera screen given: nothing happens
    settle();
    EXPECT_TRUE(onStack());
}

TEST_F(PageLibraryTest, TheCameraButtonHandsTheCameraTheDocumentAndGoesBackToIt) {
    auto uuid = makeDocument(3, ReceiptPreset::classUuid);
    // Has to exist before open(), which hands it to the screen only if it is set.
    m_camera = StillCameraPicker::init();
    open(uuid);
    m_pages->cameraButtonTouched();
    settle();
    // The camera learns three things for adding pages: the document, its number of pages, here 3,
    // and the preset that belongs to its category.
    EXPECT_TRUE(m_camera->openedFromMultipageDocument());
    EXPECT_EQ(m_camera->multipageCount(), 3);
    EXPECT_EQ(m_camera->lastDocumentUUID(), uuid);
    EXPECT_EQ(m_camera->currentPreset()->uuid(), ReceiptPreset::classUuid);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u) << "a phone pops back to its root, the camera";

    // The camera still holds the document from the first round; closing, unlike the camera button,
    // has to clear it.
    open(uuid);
    m_pages->dismiss();
    settle();
    EXPECT_FALSE(m_camera->lastDocumentUUID()) << "closing ends the adding of pages";
    EXPECT_EQ(m_camera->multipageCount(), 0);
}

TEST_F(PageLibraryTest, OnATabletTheCameraButtonPushesTheCamera) {
    // The profile comes first, so that the window and the screens made next belong to a tablet.
    // The phone's window from SetUp is replaced, as open() puts its screens into m_window.
    useTablet();
    m_window = std::make_shared<platform::Window>(Rect(0, 0, 768, 1004));
    m_window->makeKeyAndVisible();
    auto uuid = makeDocument(2);
    m_camera = StillCameraPicker::init();
    open(uuid);
    m_pages->cameraButtonTouched();
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_camera);
    EXPECT_EQ(m_camera->lastDocumentUUID(), uuid);
    EXPECT_EQ(m_camera->multipageCount(), 2);
    m_navigation->popToRootViewController(false);
    settle();
}

TEST_F(PageLibraryTest, TheImportMenuAddsToTheDocumentAndTheDotFollowsTheScanners) {
    auto uuid = makeDocument(2);
    open(uuid);
    auto dot = m_pages->importIndicator();
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isHidden());
    auto office = std::make_shared<ScanDevice>("Office", "office.local.", "10.0.0.1");
    // Called directly with the list of scanners, so no network search is needed. The dot shows
    // while the list has an entry.
    m_pages->updateDevices({ office });
    EXPECT_FALSE(dot->isHidden());

    m_pages->importButtonTouched();
    settle();
    auto menu = m_pages->importMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->documentUUID(), uuid);
    EXPECT_EQ(menu->navigationController()->navigationBar().barStyle(), platform::BarStyle::Black);
    // The menu is already open, so the new list has to reach it as well: one button for the photo
    // library and two for scanners.
    m_pages->updateDevices({ office, std::make_shared<ScanDevice>("Hall", "hall.local.", "10.0.0.2") });
    EXPECT_EQ(menu->buttons().size(), 3u) << "the photo library and both scanners";
    m_pages->updateDevices({});
    EXPECT_TRUE(dot->isHidden());
    // Takes the menu down before TearDown drops the screens.
    m_pages->dismissViewController(false);
    settle();
}

TEST_F(PageLibraryTest, TheActionButtonOpensTheExportMenuForTheDocument) {
    auto uuid = makeDocument(2);
    open(uuid);
    m_pages->openInButton()->tap();
    settle();
    // The menu is presented inside a navigation controller of its own, so the test has to look for
    // it there and not on the stack.
    auto navigation = dynamic_cast<platform::NavigationController*>(m_pages->presentedViewController());
    ASSERT_TRUE(navigation);
    auto menu = std::dynamic_pointer_cast<SendMenu>(navigation->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->documentUUID(), uuid);
    EXPECT_EQ(menu->parentButton(), m_pages->openInButton());
    EXPECT_EQ(navigation->modalPresentationStyle(),
              platform::ViewController::ModalPresentationStyle::FormSheet);
    m_pages->dismissViewController(false);
    settle();
}

TEST_F(PageLibraryTest, DetailsArePushedOnAPhone) {
    auto uuid = makeDocument(2);
    open(uuid);
    m_pages->detailsButton()->tap();
    settle();
    auto details =
        std::dynamic_pointer_cast<DocumentDetailsViewController>(m_navigation->topViewController());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->documentUUID(), uuid);
    EXPECT_FALSE(m_pages->popover());
    m_navigation->popViewController(false);
    settle();
}

TEST_F(PageLibraryTest, OnATabletDetailsSitInAPopoverThatASecondTapClosesAndDeletingPointsAtTheTile) {
    useTablet();
    m_window = std::make_shared<platform::Window>(Rect(0, 0, 768, 1004));
    m_window->makeKeyAndVisible();
    // Seven pages in three columns make rows of 3, 3 and 1, so the first page lies high and the
    // seventh, alone in its row, lies low.
    auto uuid = makeDocument(7);
    open(uuid, 300);
    EXPECT_EQ(m_pages->thumbScroll()->numberOfColumns(), 3);
    m_pages->detailsButton()->tap();
    settle();
    auto popover = m_pages->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(popover->contentViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<DocumentDetailsViewController>(navigation->topViewController()));
    EXPECT_EQ(m_navigation->viewControllers().size(), 2u) << "nothing pushed";
    m_pages->detailsButton()->tap();
    settle();
    // The local pointer keeps the popover alive, so it can still be asked after the screen has let
    // go of it.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(m_pages->popover());

    m_pages->setEditing(true, false);
    auto pages = pageUUIDs(uuid);
    std::vector<double> centres;
    for (const auto& page : { pages[0], pages[6] }) {
        auto tile = section()->buttonForKey(page, false);
        // A tile's frame is given in the coordinates of its superview, while the sheet's anchor is
        // in those of the screen's view, so the centre is converted first.
        platform::Point centre =
            tile->superview()->convertPoint(tile->frame().centre(), m_pages->view().get());
        m_pages->thumbnailDeleteClicked(page);
        auto anchor = m_pages->deleteSheet()->anchorRect();
        ASSERT_TRUE(anchor);
        EXPECT_DOUBLE_EQ(anchor->x(), centre.x);
        // A centre at 400 would be kept, and one at 700 would become 600.
        EXPECT_DOUBLE_EQ(anchor->y(), centre.y > 560 ? centre.y - 100 : centre.y) << "centre at " << centre.y;
        centres.push_back(centre.y);
        EXPECT_EQ(anchor->size, (platform::Size{ 1, 1 }));
        // Cancels the sheet without animation, so that the next tile gets a fresh one and nothing
        // is deleted.
        m_pages->deleteSheet()->dismissWithClickedButtonIndex(m_pages->deleteSheet()->cancelButtonIndex(),
                                                              false);
    }
    // Makes sure that the two tiles lie on either side of the limit, so that both rules were
    // really tried.
    EXPECT_LT(centres.front(), 560);
    EXPECT_GT(centres.back(), 560) << "a low tile's sheet is raised by 100";
}

// Writes page_library_phone.png into the test's working folder: the open curtain over the four pages of
// a document, the library's picture above and below the grid.
TEST_F(PageLibraryTest, PictureOfThePageLibrary) {
    auto uuid = makeDocument(4);
    int i = 0;
    for (const auto& page : local()->documentForUUID(uuid)->sortedPages()) {
        // Gives the four pages the greys 250, 238, 226 and 214, which tells them apart in the
        // picture; the blue part, 20 lower, stays within a byte.
        std::uint8_t shade = static_cast<std::uint8_t>(250 - 12 * i++);
        auto path = makeJpeg(page->pageUUID(), 90, 120, shade, shade, static_cast<std::uint8_t>(shade - 20));
        std::filesystem::copy_file(path, page->thumbnailFileURL());
    }
    // The library as a dark screen with two columns of light stacks.
    m_library->picture = paint(320, 416, [](int x, int y) {
        // Columns repeat every 160 points and rows every 140: the stacks cover x 35 to 124 and 195
        // to 284, and y 20 to 129, 160 to 269 and 300 to 409.
        bool stack = (x % 160) >= 35 && (x % 160) < 125 && (y % 140) >= 20 && (y % 140) < 130;
        return stack ? std::array<std::uint8_t, 3>{ 218, 216, 204 }
                     : std::array<std::uint8_t, 3>{ 26, 30, 40 };
    });
    open(uuid, 170);
    // The thumbnails are loaded by a queue that waitForBuilds() does not look at; without this
    // wait the picture could show tiles without their pages.
    ASSERT_TRUE(pump([&] { return m_pages->thumbScroll()->openQueue()->operationCount() == 0; }, 30));
    settle();
    // At twice its size the window of 320 x 460 gives a picture of 640 x 920 pixels. How it looks
    // is for the eye; the test checks that it was written and that four pages are shown.
    writePicture(*m_window, "page_library_phone.png");
    EXPECT_EQ(shownPages().size(), 4u);
}

}  // namespace
}  // namespace folivan::testing
