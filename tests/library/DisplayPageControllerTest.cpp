// The page viewer: fitting and turning the picture, hit bars, service icons, the tap filter, a missing
// picture, export and details; and the two-finger turn that saves a page's orientation and thumbnail.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "library/DocumentDetailsViewController.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/MOCDelay.h"
#include "storage/UploadTarget.h"
#include "storage/UploadTargetManager.h"
#include "tests/library/PageViewerFixture.h"

namespace folivan::testing {
namespace {

using platform::AffineTransform;
using platform::Rect;

// Builds the pages that the tests show and reads back what the viewer made of them. Turns are
// compared as transforms and hit bars as frames in the image view, so a test can state its
// expectation in the picture's own points.
class DisplayPageControllerTest : public PageViewerFixture {
protected:
    // A one-page document whose page has the orientation code, shown in the book.
    std::shared_ptr<Page> showPage(int orientation, int width = 1000, int height = 1400) {
        // The orientation is committed before the book is shown, so the viewer opens on a page
        // that already has it. A failed commit is reported with EXPECT, because ASSERT returns
        // without a value and cannot be used in a function that returns the page.
        auto document = makeDocument(local(), "Page", 1, width, height);
        auto page = pageAt(document, 0);
        page->setSelectedOrientation(static_cast<std::int16_t>(orientation));
        EXPECT_TRUE(page->commitSilent());
        showBook(page);
        return page;
    }

    // Compares the matrix entries rather than the angles, so turns a full circle apart count as
    // the same: -90 and 270 degrees match. The translation is not compared.
    static bool sameTurn(const AffineTransform& t, double degrees) {
        auto expected = AffineTransform::rotation(degrees * M_PI / 180);
        return std::fabs(t.a - expected.a) < 1e-9 && std::fabs(t.b - expected.b) < 1e-9 &&
               std::fabs(t.c - expected.c) < 1e-9 && std::fabs(t.d - expected.d) < 1e-9;
    }

    // A document of pages in the iCloud store bound for Dropbox (twice, once failed) and Evernote.
    std::shared_ptr<Document> sharedDocument(int pages) {
        withCloud();
        auto document = makeDocument(DocumentStore::cloudInstance(), "Shared", pages);
        auto failed = UploadTarget::initWithName("Dropbox", { "/b" }, UploadTypeDropbox);
        // The failed target is the second of the two for Dropbox. As both share one icon, this
        // checks that a failure behind the first target still marks it.
        failed->setIsFailed(true);
        document->setUploadTargets(
            std::vector{ UploadTarget::initWithName("Dropbox", { "/a" }, UploadTypeDropbox), failed,
                         UploadTarget::initWithName("Notes", { "n" }, UploadTypeEvernote) });
        EXPECT_TRUE(document->commitSilent());
        return document;
    }

    platform::Point viewerCentre() { return platform::TouchInjector::centreOf(*viewer()->view()); }

    // Takes each subview of the image view for a hit bar, in the order in which they were added.
    // The frames are in the image view's coordinates, which the zoom and the turn of the scroll
    // view leave alone.
    std::vector<Rect> barFrames() {
        std::vector<Rect> frames;
        for (const auto& bar : viewer()->imageView()->subviews()) frames.push_back(bar->frame());
        return frames;
    }
};

TEST_F(DisplayPageControllerTest, ThePictureFitsTheViewTurnedByThePagesOrientation) {
    // The fit is the smaller of the two ratios between view and picture. Upright, 416 / 1400 =
    // 0.297 is less than 320 / 1000 = 0.32, so the height decides. After a quarter turn the side
    // of 1400 lies across the width, and 320 / 1400 = 0.229 is less than 416 / 1000.
    struct Case {
        int orientation;
        double fit, turn;
    } cases[] = {
        { 0, 416.0 / 1400, 0 },  { 1, 320.0 / 1400, -90 }, { 2, 416.0 / 1400, 180 },
        { 3, 320.0 / 1400, 90 }, { 7, 416.0 / 1400, 0 },  // an unknown code shows the page upright
    };
    for (const auto& c : cases) {
        showPage(c.orientation);
        auto& scroll = *viewer()->scroll();
        EXPECT_EQ(viewer()->view()->bounds().size, (platform::Size{ 320, 416 }));
        EXPECT_NEAR(scroll.minimumZoomScale(), c.fit, 1e-9) << c.orientation;
        EXPECT_NEAR(scroll.zoomScale(), c.fit, 1e-9) << c.orientation;
        EXPECT_EQ(scroll.maximumZoomScale(), 1.0);
        EXPECT_TRUE(sameTurn(scroll.transform(), c.turn)) << c.orientation;
        // Centred in the view, the fitted picture's long side filling the short one of the view.
        Rect shown =
            viewer()->imageView()->convertRect(viewer()->imageView()->bounds(), viewer()->view().get());
        // The middle of the 320 x 416 view is (160, 208). The conversion to the view's coordinates
        // takes in both the zoom and the turn, so this checks them together.
        EXPECT_NEAR(shown.midX(), 160, 1e-6) << c.orientation;
        EXPECT_NEAR(shown.midY(), 208, 1e-6) << c.orientation;
        // One side has to touch the view and neither may pass it, hence the larger ratio is 1. For
        // code 0 the picture is 416 high and about 297 wide; for code 1 it is 320 wide and about
        // 229 high.
        EXPECT_NEAR(std::max(shown.width() / 320, shown.height() / 416), 1.0, 1e-6) << c.orientation;
        EXPECT_FALSE(viewer()->activityIndicator()->isAnimating());
    }
}

TEST_F(DisplayPageControllerTest, HitBarsUnderlineMatchesAndFollowTheRecognisedOrientation) {
    // The box is given as left, bottom, right, top with y counted up from the picture's lower
    // edge. On a picture 1400 high its bottom lies at 1400 - 50 = 1350 counted downwards, so the
    // bar of 4 points covers 1346 to 1350 and is 180 - 100 = 80 wide.
    auto box = CharBox::make('t', 100, 50, 180, 70);
    // A space has an empty box and must add no bar: two boxes go in, and no case expects more than
    // one bar.
    auto space = CharBox::make(' ', 0, 0, 0, 0);
    // Each case gives the orientation at recognition, the size of the picture recognised and the
    // bars on the unturned 1000 x 1400 picture. For code 3 the word's x of 100 to 180 becomes y
    // 1400 - 180 = 1220 to 1300. For code 1 the underline's y of 946 to 950 becomes x 1000 - 950 =
    // 50 to 54. For code 2 both axes flip, so x starts at 1000 - 180 = 820 and y at 1400 - 1350 =
    // 50.
    struct Case {
        int orientation;
        platform::Size ocr;
        std::vector<Rect> bars;
    } cases[] = {
        { 0, { 1000, 1400 }, { { 100, 1346, 80, 4 } } },
        // Recognised on the picture turned a quarter clockwise (1400 x 1000): the underline, at y 946 to
        // 950 of the turned picture, stands upright in the unturned one.
        { 3, { 1400, 1000 }, { { 946, 1220, 4, 80 } } },
        { 1, { 1400, 1000 }, { { 50, 100, 4, 80 } } },
        { 2, { 1000, 1400 }, { { 820, 50, 80, 4 } } },
        // Boxes of a recognition at another orientation are not drawn.
        { 3, { 1000, 1400 }, {} },
        { 0, { 0, 0 }, {} },
    };
    for (const auto& c : cases) {
        // The size has to agree with the orientation: code 3 on a 1000 x 1400 picture needs a
        // recognition of 1400 x 1000. Otherwise, or with a size of zero, the boxes cannot be
        // placed and the result is empty.
        auto bars = DisplayPageController::hitBars({ box, space }, { 1000, 1400 }, c.orientation, c.ocr);
        EXPECT_EQ(bars, c.bars) << c.orientation << " " << c.ocr.width;
    }

    showPage(0);
    // The boxes are put in place before the search text is set, because setting the text is what
    // draws the bars.
    BoxesWord::boxes = std::vector{ box };
    viewer()->setSearchText("total");
    EXPECT_EQ(barFrames(), (std::vector<Rect>{ { 100, 1346, 80, 4 } }));
    EXPECT_EQ(viewer()->imageView()->subviews().front()->alpha(), 0.5);
    viewer()->setSearchText("");
    // An empty text ends the search: it is kept as no text at all, not as an empty string.
    EXPECT_EQ(viewer()->searchText(), std::nullopt);
    EXPECT_TRUE(barFrames().empty());
    BoxesWord::boxes.reset();
    // The same word that gave a bar above is searched again, so the missing recognition alone
    // accounts for the empty result.
    viewer()->setSearchText("total");
    EXPECT_TRUE(barFrames().empty()) << "no recognised text, no bars";
}

TEST_F(DisplayPageControllerTest, HitBarsStayUnderTheirWordsAfterEveryTurnOfThePage) {
    // "total" read at (100, 50)-(180, 70), y up, on the upright 1000 x 1400 picture: its underline is
    // the 4 points under it, and the picture in the image view is never turned itself.
    auto page = showPage(0);
    page->setOcrOrientation(0);
    ASSERT_TRUE(page->commitSilent());
    BoxesWord::boxes = std::vector{ CharBox::make('t', 100, 50, 180, 70) };
    viewer()->setSearchText("total");
    ASSERT_EQ(barFrames(), (std::vector<Rect>{ { 100, 1346, 80, 4 } }));
    // Four quarter turns clockwise with two fingers: 90, 180, 270 and back to 0 degrees.
    for (int orientation : { 3, 2, 1, 0 }) {
        // The fingers turn by 75 degrees, which is past the 60 needed for a saved turn, and the
        // page snaps to the full quarter.
        m_finger->rotate(viewerCentre(), 60, 0, 75 * M_PI / 180, 10);
        ASSERT_TRUE(pump([&] { return page->selectedOrientation() == orientation; })) << orientation;
        // The bars are looked at after a change notice, so they must hold through the viewer's
        // refresh and not just through the gesture.
        announceChange();
        EXPECT_TRUE(sameTurn(viewer()->scroll()->transform(),
                             DisplayPageController::turnForOrientation(orientation)));
        // The frame stays the same at every turn because the bars lie inside the image view: the
        // scroll view's transform turns the picture and its bars together.
        EXPECT_EQ(barFrames(), (std::vector<Rect>{ { 100, 1346, 80, 4 } })) << "turned to " << orientation;
    }
    // Recognised on the page turned a quarter clockwise (1400 x 1000), the word lies across the upright
    // picture, its underline upright beside it, and stays there when the page is turned back upright.
    page->setOcrOrientation(3);
    // Width and height change along with the recognised orientation, since boxes whose size does
    // not fit their orientation are not drawn.
    page->setOcrWidth(1400);
    page->setOcrHeight(1000);
    for (int orientation : { 3, 0 }) {
        page->setSelectedOrientation(static_cast<std::int16_t>(orientation));
        ASSERT_TRUE(page->commitSilent());
        announceChange();
        // What places the bar is the orientation at recognition, not the one the page has now, so
        // both turns expect the same frame.
        EXPECT_EQ(barFrames(), (std::vector<Rect>{ { 946, 1220, 4, 80 } })) << "turned to " << orientation;
    }
}

TEST_F(DisplayPageControllerTest, IconsShowEachDestinationTypeOnceAndTheCloudStore) {
    showBook(pageAt(sharedDocument(1), 0));

    const auto& icons = viewer()->serviceIcons();
    // Three targets and the cloud store make three icons: the two Dropbox targets share the first,
    // Evernote has the second and the store comes last.
    ASSERT_EQ(icons.size(), 3u);
    std::vector<std::string> names;
    for (const auto& icon : icons) names.push_back(icon->accessibilityLabel());
    EXPECT_EQ(names, (std::vector<std::string>{ UploadTargetManager::badgeIconsFor(UploadTypeDropbox)->at(0),
                                                UploadTargetManager::badgeIconsFor(UploadTypeEvernote)->at(0),
                                                "idisk-icon" }));
    // An icon is 32 high and stands 5 above the tool bar, hence 37. With a left margin of 5 and no
    // gap between them, the icons start at x 5, 37 and 69.
    double top = viewer()->toolBar()->frame().minY() - 37;
    for (size_t i = 0; i < icons.size(); ++i)
        EXPECT_EQ(icons[i]->frame(), (Rect{ 5 + 32.0 * i, top, 32, 32 })) << i;
    ASSERT_EQ(icons[0]->subviews().size(), 1u);
    EXPECT_EQ(icons[0]->subviews()[0]->accessibilityLabel(), "upload_fail");
    EXPECT_TRUE(icons[1]->subviews().empty());
    EXPECT_EQ(icons[0]->alpha(), 0.8);
    viewer()->hideServices();
    // Hiding fades the icons and keeps them in the list, so the same reference can still be read
    // here.
    EXPECT_EQ(icons[2]->alpha(), 0.0);
}

// A report of the page's file, on the file thread, may hold the viewer last: its views still leave on the
// main thread.
TEST_F(DisplayPageControllerTest, AViewerLetGoOfOnAnotherThreadTakesItsIconsAwayOnTheMainThread) {
    showBook(pageAt(sharedDocument(1), 0));
    // This hold keeps the viewer alive after the book is gone, and viewer() is not called again
    // below.
    auto shown = viewer();
    ASSERT_FALSE(shown->serviceIcons().empty());
    // The test holds the icon itself, so its superview can still be asked for once the viewer no
    // longer exists.
    const auto icon = shown->serviceIcons().front();
    m_navigation->popViewController(false);
    m_book.reset();
    // A store's change notice (such as the local store's readiness, after the viewer's look-up first
    // opened it) has the viewer read its file again: the report of that read holds the viewer on a file
    // thread while it decodes the picture, and may outlast the test's own hold.
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    settle();
    // The test lets go on a thread of its own while the main thread waits in the join; whichever hold is
    // the last, the views still leave on the main thread.
    std::weak_ptr<DisplayPageController> held = shown;
    // The hold moves into the thread and is dropped there before the join returns. The lambda is
    // mutable because resetting a captured pointer changes it.
    std::thread([last = std::move(shown)]() mutable { last.reset(); }).join();
    // Pumping keeps the main loop running while other holds end and work handed to the main thread
    // is carried out; blocking here would keep that work from being done.
    ASSERT_TRUE(pump([&] { return held.expired(); })) << "something still holds the viewer";
    settle();
    EXPECT_EQ(icon->superview(), nullptr);
    EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
}

TEST_F(DisplayPageControllerTest, APinchZoomsThePageAndTheIconsComeBackAfterIt) {
    showBook(pageAt(sharedDocument(1), 0));
    double fit = 416.0 / 1400;
    // The fingers go from 100 to 200 apart, which doubles the zoom from 0.297 to 0.594, still
    // under the limit of 1.
    m_finger->pinch(viewerCentre(), 100, 200);
    settle();
    EXPECT_NEAR(viewer()->scroll()->zoomScale(), 2 * fit, 1e-9);
    EXPECT_EQ(m_book->title(), "Shared") << "a pinch turns no page";
    for (const auto& icon : viewer()->serviceIcons()) EXPECT_EQ(icon->alpha(), 0.8);
    // Spreading from 100 to 900 asks for nine times 0.594, about 5.3, and the scroll view stops at
    // its maximum of 1.
    m_finger->pinch(viewerCentre(), 100, 900);
    EXPECT_EQ(viewer()->scroll()->zoomScale(), 1.0) << "never past the picture's own size";
}

TEST_F(DisplayPageControllerTest, TurningTheDeviceFitsThePictureAgain) {
    showPage(0);
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::LandscapeLeft, 0);
    settle();
    platform::Size size = viewer()->view()->bounds().size;
    EXPECT_GT(size.width, size.height);
    // The page is upright, so the view's width goes with the picture's 1000 and its height with
    // 1400. The view's size is read after settling, because turning the device changes it.
    EXPECT_NEAR(viewer()->scroll()->minimumZoomScale(), std::min(size.width / 1000, size.height / 1400),
                1e-9);
    EXPECT_FALSE(viewer()->imageView()->isHidden());
    // Turning back checks that the fit is worked out anew for each shape of the view and that the
    // landscape limit does not stay behind.
    platform::Application::shared().rotateTo(platform::InterfaceOrientation::Portrait, 0);
    settle();
    size = viewer()->view()->bounds().size;
    EXPECT_LT(size.width, size.height);
    EXPECT_NEAR(viewer()->scroll()->minimumZoomScale(), std::min(size.width / 1000, size.height / 1400),
                1e-9);
}

TEST_F(DisplayPageControllerTest, OnlyTapsInTheMiddleToggleTheBars) {
    showPage(0);
    // A sixth of the 320 wide view is about 53 points, so x 10 lies in the outer strip and x 160
    // in the middle. The taps share one y, which leaves x as the only difference.
    m_finger->tap({ 10, 250 });
    settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden()) << "the outer sixth is not the viewer's";
    m_finger->tap({ 160, 250 });
    settle();
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
    m_finger->tap({ 160, 250 });
    settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
}

TEST_F(DisplayPageControllerTest, AMissingOrUndecodablePictureShowsTheSignAndCannotTurn) {
    auto sign = platform::BundleImage::named("deleteButton.png");
    ASSERT_TRUE(sign);
    for (bool undecodable : { false, true }) {
        auto document = makeDocument(local(), "Page", 1, 1000, 1400, { 0 });
        auto page = pageAt(document, 0);
        if (undecodable) {
            // These 64 equal bytes do not begin with the marker that opens a JPEG file. The file
            // is there and can be read, but no picture comes out of it.
            platform::Data garbage(64, 0x5a);
            ASSERT_TRUE(platform::writeFileAtomically(page->processedFileURL(), garbage));
        }
        showBook(page, false);
        auto shown = viewer();
        // The reading ends some time after the book is shown, so the test waits for the sign. It
        // looks again after settling to catch late work that would replace it.
        ASSERT_TRUE(pump([&] { return shown->imageView()->image() == sign; })) << undecodable;
        settle();
        EXPECT_EQ(shown->imageView()->image(), sign) << "nothing later puts the spinner back";
        EXPECT_FALSE(shown->imageView()->isHidden());
        EXPECT_EQ(shown->scroll()->contentSize(), sign->size());
        // With the rotator off, two fingers cannot save a turn for a page whose picture is not
        // there.
        EXPECT_FALSE(shown->rotator()->isEnabled());
        EXPECT_TRUE(shown->activityIndicator()->isHidden());
    }
}

TEST_F(DisplayPageControllerTest, ExportAndDetailsOpenTheirScreens) {
    std::vector<std::string> asked;
    // Puts a plain controller in place of the send menu and notes the page's uuid and whether the
    // button passed was the export button. One comparison then covers both arguments and the
    // number of calls.
    DisplayPageController::setSendMenuMaker(
        [&](const std::string& uuid, const std::shared_ptr<platform::BarButtonItem>& button) {
            asked.push_back(uuid + (button == viewer()->openInButton() ? " from export" : ""));
            return std::make_shared<platform::ViewController>();
        });
    auto page = showPage(0);
    viewer()->openInButton()->tap();
    settle();
    EXPECT_EQ(asked, std::vector<std::string>{ page->pageUUID() + " from export" });
    auto* presented = viewer()->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(),
              platform::ViewController::ModalPresentationStyle::FormSheet);
    // The sheet is dismissed before the details button is tapped, so the second screen opens from
    // the viewer alone.
    viewer()->dismissViewController(false);
    settle();

    viewer()->detailsButton()->tap();
    settle();
    // The cast gives null if something else is on top, so the assertion also fails when nothing
    // was pushed.
    auto details =
        std::dynamic_pointer_cast<DocumentDetailsViewController>(m_navigation->topViewController());
    ASSERT_TRUE(details) << "a phone pushes the details";
    EXPECT_EQ(details->pageUUID(), page->pageUUID());
}

TEST_F(DisplayPageControllerTest, OnATabletDetailsComeInAPopoverThatASecondTapCloses) {
    // Changes the idiom in a copy of the current profile and sets it before the book is shown, so
    // the screens are made as on a tablet.
    auto profile = platform::DeviceProfile::current();
    profile.idiom = platform::DeviceProfile::Idiom::Tablet;
    platform::DeviceProfile::setCurrent(profile);
    showPage(0);
    viewer()->detailsButton()->tap();
    settle();
    ASSERT_TRUE(viewer()->popover());
    EXPECT_TRUE(viewer()->popover()->isPopoverVisible());
    // The book is still on top: the details came over it and were not pushed.
    EXPECT_EQ(m_navigation->topViewController(), m_book);
    viewer()->detailsButton()->tap();
    settle();
    // After the second tap the viewer has let go of its popover, not merely hidden it.
    EXPECT_FALSE(viewer()->popover());
}

TEST_F(DisplayPageControllerTest, APictureOfTheViewerWithHitBarsAndIcons) {
    // A page of grey words in lines; two of them match the search.
    const int width = 1000, height = 1400;
    std::vector<Rect> words;
    auto bitmap = platform::Bitmap::allocate(width, height, true);
    std::fill(bitmap.mutablePixels(), bitmap.mutablePixels() + bitmap.bytesPerRow() * height, 255);
    for (int line = 0; line < 20; ++line) {
        for (int x = 80, n = 0; x < width - 200; ++n) {
            // The widths follow from the line and the word's number, so each run draws the same
            // page. They run from 60 to 179, and a word starts before x 800, so none reaches the
            // edge at 1000.
            int w = 60 + (line * 37 + n * 53) % 120;
            Rect word(x, 120 + 60 * line, w, 26);
            words.push_back(word);
            for (int y = static_cast<int>(word.y()); y < word.maxY(); ++y)
                std::fill(bitmap.mutablePixels() + y * bitmap.bytesPerRow() + 4 * x,
                          bitmap.mutablePixels() + y * bitmap.bytesPerRow() + 4 * (x + w), 90);
            x += w + 28;
        }
    }
    auto document = sharedDocument(2);
    writePagePicture(pageAt(document, 0), std::make_shared<platform::Image>(bitmap));
    std::vector<std::shared_ptr<CharBox>> boxes;
    // Every line holds at least four words, so 20 lines give more than the 41 needed here. The
    // bitmap counts y downwards and the boxes upwards, hence the subtraction: a word at y 120 to
    // 146 gets a box from 1254 to 1280.
    for (const Rect& word : { words[3], words[40] })
        boxes.push_back(CharBox::make('t', static_cast<int>(word.x()), static_cast<int>(height - word.maxY()),
                                      static_cast<int>(word.maxX()), static_cast<int>(height - word.y())));
    BoxesWord::boxes = boxes;
    auto search = std::make_shared<FixedSearch>();
    search->text = "total";
    showBook(pageAt(document, 0));
    // The search text reaches the viewer through the book this time: updateSearch() takes it from
    // the parent, so the parent has to be set first and the boxes must be in place.
    m_book->setSearchParent(search);
    m_book->updateSearch();
    settle();
    ASSERT_EQ(barFrames().size(), 2u);
    // Word 3 stands on the first line at x 503, 99 wide, with its lower edge at 146; its bar is
    // therefore (503, 142, 99, 4).
    EXPECT_EQ(barFrames()[0], (Rect{ words[3].x(), words[3].maxY() - 4, words[3].width(), 4 }));
    writePicture(*m_window, "page-viewer.png");
}

// The turn of the fingers, in degrees, and what it leaves.
struct Turn {
    // Orientation codes before and after the gesture: 0 is upright, 3 a quarter clockwise, 2
    // upside down and 1 three quarters clockwise.
    int from;
    // How far the fingers travel, clockwise when positive. It may pass a full circle.
    double degrees;
    int to;
    bool saved;
};

// GoogleTest finds this by its name and the namespace of Turn, and uses it to describe the
// parameter when a case fails.
void PrintTo(const Turn& turn, std::ostream* out) {
    *out << "from " << turn.from << " by " << turn.degrees << " to " << turn.to
         << (turn.saved ? ", saved" : "");
}

// Adds a Turn as parameter to the page viewer's fixture; the test body runs once for each value
// listed in the instantiation below.
class PageRotationTest : public DisplayPageControllerTest, public ::testing::WithParamInterface<Turn> {};

TEST_P(PageRotationTest, SnapsToAQuarterTurnAndSavesOnlyPastSixtyDegrees) {
    const Turn turn = GetParam();
    auto page = showPage(turn.from);
    std::string thumbnail = page->thumbnailFileURL();
    // The old thumbnail is taken away first, so that a file found at this path later can only come
    // from this turn.
    std::filesystem::remove(thumbnail);
    // No step is larger than about 20 degrees: 70 degrees take 10 steps of 7, and 400 take 20
    // steps of 20. Small steps keep the direction plain, which a jump near half a circle would
    // not.
    int steps = std::max(10, static_cast<int>(std::fabs(turn.degrees) / 20));
    m_finger->rotate(viewerCentre(), 60, 0, turn.degrees * M_PI / 180, steps);
    EXPECT_FALSE(viewer()->isRotating());
    EXPECT_EQ(page->selectedOrientation(), turn.to);
    EXPECT_TRUE(viewer()->scroll()->isUserInteractionEnabled());
    double shownTurn = DisplayPageController::turnForOrientation(turn.to);
    EXPECT_TRUE(sameTurn(viewer()->scroll()->transform(), shownTurn)) << "the page rests at its saved turn";
    if (!turn.saved) {
        // That nothing is saved can only be seen by waiting, so background work gets half a second
        // in which a thumbnail could still appear.
        platform::RunLoop::main().runFor(0.5);
        EXPECT_FALSE(std::filesystem::exists(thumbnail)) << "nothing saved";
        return;
    }
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(thumbnail); }));
    // Asks the store for the page again instead of trusting the object that the gesture changed,
    // to see that the orientation was committed.
    auto fresh = DocumentStore::localInstance()->pageForUUID(page->pageUUID());
    EXPECT_EQ(fresh->selectedOrientation(), turn.to);
    announceChange();
    EXPECT_TRUE(sameTurn(viewer()->scroll()->transform(), shownTurn)) << "the refresh shows the saved turn";
}

// Travel past half a circle is covered too: 400 degrees leave an upright page as it was, -300
// leave it a quarter clockwise, and 200 take it from code 1 by two quarters to 3.
INSTANTIATE_TEST_SUITE_P(Turns, PageRotationTest,
                         ::testing::Values(Turn{ 0, 10, 0, false }, Turn{ 0, 50, 0, false },
                                           Turn{ 0, 70, 3, true }, Turn{ 3, -100, 0, true },
                                           Turn{ 0, 400, 0, false }, Turn{ 0, -300, 3, true },
                                           Turn{ 0, 120, 0, false }, Turn{ 1, 200, 3, true }),
                         [](const auto& info) {
                             const Turn& turn = info.param;
                             int degrees = static_cast<int>(turn.degrees);
                             // A test name may hold letters, digits and underscores but no minus
                             // sign, so the sign is spelt out: -100 from code 3 gives
                             // From3ByMinus100To0. The names must differ from one another.
                             return "From" + std::to_string(turn.from) + "By" + (degrees < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(degrees)) + "To" + std::to_string(turn.to);
                         });

TEST_F(DisplayPageControllerTest, ATurnFollowsTheFingersAndReturnsWhenTooSmall) {
    showPage(0);
    auto& window = *m_window;
    auto centre = viewerCentre();
    // Two fingers opposite each other, 60 points from the centre. As y grows downwards, a larger
    // angle moves them clockwise.
    auto fingers = [&](double degrees) {
        double a = degrees * M_PI / 180;
        return std::vector<platform::Point>{ { centre.x - 60 * std::cos(a), centre.y - 60 * std::sin(a) },
                                             { centre.x + 60 * std::cos(a), centre.y + 60 * std::sin(a) } };
    };
    // The touches go to the window one by one, because the page has to be looked at while the
    // fingers are still down.
    window.touchesDown(fingers(0), 1, 1.0);
    // Ten moves of 5 degrees, 16 milliseconds apart, end at 50 degrees.
    for (int i = 1; i <= 10; ++i) window.touchesMove(fingers(5.0 * i), 1.0 + 0.016 * i);
    EXPECT_TRUE(viewer()->isRotating());
    // 180 / pi is about 57.3, so the page stands at 50 * 55 / 57.3, about 48 degrees.
    EXPECT_TRUE(sameTurn(viewer()->scroll()->transform(), 50 * 55 / (180 / M_PI)))
        << "about 0.96 of the fingers";
    // The fitted minimum is set aside while the page turns. It has to return when the fingers
    // lift, or the page could no longer be shown whole.
    EXPECT_EQ(viewer()->scroll()->minimumZoomScale(), 1.0);
    window.touchesUp(1.2);
    EXPECT_TRUE(sameTurn(viewer()->scroll()->transform(), 0));
    EXPECT_NEAR(viewer()->scroll()->minimumZoomScale(), 416.0 / 1400, 1e-9) << "the zoom limits come back";
    EXPECT_EQ(viewer()->page()->selectedOrientation(), 0);
}

TEST_F(DisplayPageControllerTest, TheSavedThumbnailIsThePictureTurned) {
    auto page = showPage(0);
    std::string thumbnail = page->thumbnailFileURL();
    std::filesystem::remove(thumbnail);
    m_finger->rotate(viewerCentre(), 60, 0, 70 * M_PI / 180);
    ASSERT_TRUE(pump([&] { return std::filesystem::exists(thumbnail); }));
    auto image = platform::JpegCodec::decodeFile(thumbnail);
    ASSERT_TRUE(image);
    // 1000 x 1400 makes a thumbnail 320 high; turned a quarter clockwise it lies 320 wide.
    EXPECT_EQ(image->bitmap().width(), 320);
    int width = image->bitmap().width(), height = image->bitmap().height();
    // Looks at the first three of a pixel's four bytes. The bounds are wide because JPEG does not
    // keep colours exactly.
    auto red = [&](int x, int y) {
        const std::uint8_t* p = image->bitmap().row(y) + 4 * x;
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    EXPECT_TRUE(red(width - 10, 10)) << "the marked top-left corner turned to the top right";
    // The corner where the mark was before the turn must be clear, which rules out a thumbnail
    // saved unturned.
    EXPECT_FALSE(red(10, 10));
    EXPECT_FALSE(red(width - 10, height - 10));
}

// Turns quicker than their thumbnails are made: the thumbnail left is the last turn's, whatever order the
// background work would finish in.
// The library and the curtain redraw on the store's change notice: one must come once the turned
// thumbnail is on disk, however late its write ends after the turn's commit.
TEST_F(DisplayPageControllerTest, AChangeNoticeFollowsTheTurnedThumbnail) {
    auto page = showPage(0, 2480, 3508);
    std::string thumbnail = page->thumbnailFileURL();
    std::filesystem::remove(thumbnail);
    bool noticedTurned = false;
    // The variable's address serves as the observer's identity, for adding it and for removing it
    // again.
    int observer = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, ThreadDatabaseChangeNotification, nullptr, [&](const platform::Notification&) {
            // A notice may come before the thumbnail is written, and then there is no image to
            // look at. Only one that finds the page lying on its side counts, since the upright
            // page is higher than wide.
            auto image = platform::JpegCodec::decodeFile(thumbnail);
            if (image && image->bitmap().width() > image->bitmap().height()) noticedTurned = true;
        });
    m_finger->rotate(viewerCentre(), 60, 0, 70 * M_PI / 180);
    ASSERT_TRUE(pump([&] { return noticedTurned; }));
    // The block refers to the test's local variables, so it is removed before they go out of
    // scope.
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(DisplayPageControllerTest, QuickTurnsLeaveTheLastTurnsThumbnail) {
    auto page = showPage(0, 2480, 3508);
    std::string thumbnail = page->thumbnailFileURL();
    std::filesystem::remove(thumbnail);
    // The turns follow each other without waiting for a thumbnail. The codes go 3, 2, 1, 0, 3, 2
    // and end at 1.
    for (int i = 0; i < 7; ++i) m_finger->rotate(viewerCentre(), 60, 0, 70 * M_PI / 180);
    EXPECT_EQ(page->selectedOrientation(), 1) << "seven quarters clockwise, three and a full turn";
    // Every turn's save has ended, the slow ones included.
    std::atomic<bool> saved{ false };
    // The marker is queued behind the work of the seven turns, so once it has run their thumbnails
    // are done. It is atomic because the queue sets it while the main thread reads it.
    DisplayPageController::rotatedThumbnailQueue().async([&] { saved = true; });
    ASSERT_TRUE(pump([&] { return saved.load(); }, 120));
    ASSERT_TRUE(std::filesystem::exists(thumbnail));
    auto image = platform::JpegCodec::decodeFile(thumbnail);
    ASSERT_TRUE(image);
    int width = image->bitmap().width(), height = image->bitmap().height();
    EXPECT_GT(width, height) << "a quarter turn lies the page on its side";
    auto red = [&](int x, int y) {
        const std::uint8_t* p = image->bitmap().row(y) + 4 * x;
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    // Three quarters clockwise is one quarter back: the marked top-left corner goes to the bottom left.
    EXPECT_TRUE(red(10, height - 10));
    // Red at the top right would be the thumbnail of a single clockwise quarter, which is wider
    // than high as well; the width alone could not tell it from the last turn's.
    EXPECT_FALSE(red(width - 10, 10));
    EXPECT_FALSE(red(10, 10));
}

}  // namespace
}  // namespace folivan::testing
